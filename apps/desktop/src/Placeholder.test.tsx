import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { Placeholder } from './Placeholder';

describe('Placeholder', () => {
  it('names the product', () => {
    render(<Placeholder />);
    expect(screen.getByRole('heading', { name: 'Orvane Quilora · 赋码中台' })).toBeInTheDocument();
  });
});
