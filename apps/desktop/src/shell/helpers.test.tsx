import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ReactElement } from 'react';
import { breakpointOf, breakpointState, useBreakpoint } from './breakpoints';
import { useLongPress } from './longPress';
import type { LongPressOptions } from './longPress';

afterEach(() => {
  vi.useRealTimers();
});

describe('breakpoints', () => {
  it.each([
    [0, 'xs'],
    [399, 'xs'],
    [400, 'sm'],
    [767, 'sm'],
    [768, 'md'],
    [1099, 'md'],
    [1100, 'lg'],
    [1319, 'lg'],
    [1320, 'xl'],
  ])('%i px is %s', (width, bp) => {
    expect(breakpointOf(width)).toBe(bp);
  });

  it('compares in the order xs, sm, md, lg, xl', () => {
    const md = breakpointState(800);
    expect([md.atMost('sm'), md.atMost('md'), md.atLeast('md'), md.atLeast('lg')]).toEqual([
      false,
      true,
      true,
      false,
    ]);
  });

  it('follows the window width at the next frame', () => {
    vi.useFakeTimers();
    window.innerWidth = 1400;
    const { result } = renderHook(() => useBreakpoint());
    expect(result.current.breakpoint).toBe('xl');
    window.innerWidth = 500;
    act(() => {
      window.dispatchEvent(new Event('resize'));
      vi.advanceTimersByTime(50);
    });
    expect(result.current).toMatchObject({ width: 500, breakpoint: 'sm' });
  });
});

function Pressable({
  onLong,
  options,
}: {
  onLong: () => void;
  options?: LongPressOptions;
}): ReactElement {
  const handlers = useLongPress(onLong, options);
  return (
    <button type="button" {...handlers}>
      按住
    </button>
  );
}

describe('long press', () => {
  const setup = (
    options?: LongPressOptions,
  ): { button: HTMLElement; onLong: ReturnType<typeof vi.fn> } => {
    vi.useFakeTimers();
    const onLong = vi.fn();
    render(<Pressable onLong={onLong} {...(options ? { options } : {})} />);
    return { button: screen.getByRole('button', { name: '按住' }), onLong };
  };

  it('fires once after 500 ms held within 8 px', () => {
    const { button, onLong } = setup();
    fireEvent.pointerDown(button, { clientX: 10, clientY: 10 });
    fireEvent.pointerMove(button, { clientX: 15, clientY: 16 });
    act(() => {
      vi.advanceTimersByTime(499);
    });
    expect(onLong).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onLong).toHaveBeenCalledOnce();
    // the context menu that follows a held press does not fire it again
    fireEvent.contextMenu(button);
    expect(onLong).toHaveBeenCalledOnce();
  });

  it.each([
    ['moving further', (b: HTMLElement) => fireEvent.pointerMove(b, { clientX: 10, clientY: 19 })],
    ['lifting', (b: HTMLElement) => fireEvent.pointerUp(b)],
    ['cancelling', (b: HTMLElement) => fireEvent.pointerCancel(b)],
  ])('%s stops it', (_what, interrupt) => {
    const { button, onLong } = setup();
    fireEvent.pointerDown(button, { clientX: 10, clientY: 10 });
    interrupt(button);
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(onLong).not.toHaveBeenCalled();
  });

  it('counts the context-menu gesture as a long press unless turned off', () => {
    const { button, onLong } = setup();
    expect(fireEvent.contextMenu(button)).toBe(false);
    expect(onLong).toHaveBeenCalledOnce();
  });

  it('takes its delay, tolerance and context-menu rule as options', () => {
    const { button, onLong } = setup({ delayMs: 100, tolerancePx: 2, contextMenu: false });
    expect(fireEvent.contextMenu(button)).toBe(true);
    fireEvent.pointerDown(button, { clientX: 0, clientY: 0 });
    fireEvent.pointerMove(button, { clientX: 3, clientY: 0 });
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(onLong).not.toHaveBeenCalled();
    fireEvent.pointerDown(button, { clientX: 0, clientY: 0 });
    act(() => {
      vi.advanceTimersByTime(100);
    });
    expect(onLong).toHaveBeenCalledOnce();
  });
});
