// Charts draw on a 2D canvas; where there is none (a test's document, a
// locked-down view) they stay empty and the figures beside them carry on.
let available: boolean | undefined;

export function canDraw(): boolean {
  if (available === undefined) {
    try {
      available = document.createElement('canvas').getContext('2d') !== null;
    } catch {
      available = false;
    }
  }
  return available;
}
