import type { ReactElement } from 'react';

// Shown until the console's router and providers take over the root.
export function Placeholder(): ReactElement {
  return (
    <main className="flex min-h-screen items-center justify-center">
      <h1 className="text-2xl font-semibold">Orvane Quilora · 赋码中台</h1>
    </main>
  );
}
