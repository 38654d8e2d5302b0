/** This console's product id: sign-in, the access gate, the theme and the upgrade link use it. */
export const PRODUCT_ID = 'quilora';
