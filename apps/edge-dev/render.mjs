// The console's experience renderer, run in Node: the same source file as the
// builder's preview (Node strips its types), with DOMPurify on a jsdom window
// for the custom HTML.
import createDOMPurify from 'dompurify';
import { JSDOM } from 'jsdom';
import { renderExperience } from '../desktop/src/experience/render.ts';
import { createSanitizer } from '../desktop/src/experience/sanitize.ts';

const { window } = new JSDOM('');
const sanitize = createSanitizer(createDOMPurify(window));

/** {tree, context} in, {html, skipped, variant?} out. */
export function render(tree, context) {
  return renderExperience(tree, context ?? {}, sanitize);
}
