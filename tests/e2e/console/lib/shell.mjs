// Reaching the layout shell's parts the way a user does.

/** The rail's avatar button, which opens the user menu. */
export function avatarButton(page) {
  return page.getByRole('navigation', { name: '主导航' }).locator('button[aria-haspopup="menu"]');
}

export async function openUserMenu(page) {
  await avatarButton(page).click();
  const menu = page.getByRole('menu', { name: '用户菜单' });
  await menu.waitFor();
  return menu;
}

/** Signs out through the avatar menu's last entry. */
export async function signOutThroughMenu(page) {
  const menu = await openUserMenu(page);
  await menu.getByRole('menuitem', { name: '退出登录' }).click();
}
