import type { Config, DOMPurify } from 'dompurify';
import type { Sanitizer } from './types.ts';

// Elements that load, post, restyle the whole page or change where relative
// addresses lead; removed with what they hold.
const FORBID_TAGS = [
  'script',
  'iframe',
  'object',
  'embed',
  'link',
  'meta',
  'base',
  'form',
  'style',
];
// Attributes that carry a second document or a list of addresses the scheme
// check below cannot see whole.
const FORBID_ATTR = ['srcdoc', 'srcset', 'ping', 'formaction'];
const URL_ATTRS = new Set([
  'href',
  'src',
  'xlink:href',
  'action',
  'poster',
  'background',
  'data',
  'cite',
  'lowsrc',
]);
const SAFE_SCHEMES = new Set(['http', 'https', 'mailto', 'tel']);

/**
 * A relative address or one of the safe schemes, else "#". Browsers drop
 * control characters and blanks inside a scheme ("java\tscript:"), so the
 * check does too; character references are already decoded by the parser.
 */
export function safeUrl(value: string): string {
  // eslint-disable-next-line no-control-regex
  const compact = value.replace(/[\u0000-\u0020\u007f-\u009f]/g, '');
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(compact);
  if (!scheme) return value;
  return SAFE_SCHEMES.has((scheme[1] ?? '').toLowerCase()) ? value : '#';
}

/** Whether an inline style could run script in some engine or import more CSS. */
export function dangerousStyle(value: string): boolean {
  const plain = value
    .replace(/\/\*[\s\S]*?(\*\/|$)/g, '')
    .replace(/\\([0-9a-f]{1,6})\s?/gi, (_, hex: string) => {
      const code = Number.parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '';
    })
    .replace(/\\(.)/g, '$1')
    .replace(/\s+/g, '')
    .toLowerCase();
  return /expression\(|javascript:|vbscript:|-moz-binding|behavior:|@import/.test(plain);
}

const CONFIG: Config = {
  FORBID_TAGS,
  FORBID_ATTR,
  WHOLE_DOCUMENT: false,
  RETURN_DOM: false,
  RETURN_DOM_FRAGMENT: false,
};

/**
 * The custom-HTML sanitiser on a DOMPurify instance of its own (made with
 * `DOMPurify(window)`): the hooks added here would change every other
 * sanitising done through a shared instance.
 */
export function createSanitizer(purify: DOMPurify): Sanitizer {
  purify.addHook('uponSanitizeAttribute', (_node, data) => {
    const name = data.attrName.toLowerCase();
    if (name.startsWith('on')) {
      data.keepAttr = false;
    } else if (URL_ATTRS.has(name)) {
      data.attrValue = safeUrl(data.attrValue);
    } else if (name === 'style' && dangerousStyle(data.attrValue)) {
      data.keepAttr = false;
    }
  });
  return (html) => purify.sanitize(html, CONFIG);
}
