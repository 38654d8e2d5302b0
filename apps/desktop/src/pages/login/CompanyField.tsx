import { X } from 'lucide-react';
import { useId, useState } from 'react';
import type { KeyboardEvent, ReactElement, Ref } from 'react';

export interface CompanyFieldProps {
  label: string;
  placeholder: string;
  value: string;
  /** Every company of the history, newest first; none makes this a plain text field. */
  companies: readonly string[];
  onChange: (company: string) => void;
  onRemove: (company: string) => void;
  /** Enter with no list choice pending. */
  onEnter: () => void;
  inputRef?: Ref<HTMLInputElement>;
  /** Colour of the open list. */
  popoverBg: string;
  inputClassName: string;
}

/**
 * The company field: a combo box over the login history that lists every
 * remembered company unfiltered and accepts any typed value. Each entry has
 * its own remove button; Delete removes the highlighted entry by keyboard.
 */
export function CompanyField(props: CompanyFieldProps): ReactElement {
  const { label, placeholder, value, companies, onChange, onRemove, onEnter, inputRef } = props;
  const { popoverBg, inputClassName } = props;
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const inputId = useId();
  const listId = useId();
  const hasList = companies.length > 0;
  const expanded = open && hasList;

  const choose = (company: string): void => {
    onChange(company);
    setOpen(false);
    setActive(-1);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>): void => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'ArrowDown' && hasList) {
      e.preventDefault();
      setOpen(true);
      setActive((a) => (a + 1) % companies.length);
    } else if (e.key === 'ArrowUp' && hasList) {
      e.preventDefault();
      setOpen(true);
      setActive((a) => (a <= 0 ? companies.length - 1 : a - 1));
    } else if (e.key === 'Escape' && expanded) {
      e.preventDefault();
      setOpen(false);
      setActive(-1);
    } else if (e.key === 'Delete' && expanded && active >= 0) {
      const company = companies[active];
      if (company !== undefined) {
        e.preventDefault();
        onRemove(company);
        setActive(-1);
      }
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const company = expanded && active >= 0 ? companies[active] : undefined;
      if (company !== undefined) choose(company);
      else {
        setOpen(false);
        onEnter();
      }
    }
  };

  return (
    <div className="relative flex flex-col gap-1.5">
      <label htmlFor={inputId} className="text-sm text-white/85">
        {label}
      </label>
      <input
        id={inputId}
        ref={inputRef}
        className={inputClassName}
        value={value}
        placeholder={placeholder}
        autoComplete="organization"
        {...(hasList
          ? {
              role: 'combobox',
              'aria-expanded': expanded,
              'aria-controls': listId,
              'aria-autocomplete': 'none' as const,
              'aria-activedescendant': expanded && active >= 0 ? `${listId}-${active}` : undefined,
            }
          : {})}
        onFocus={() => {
          setOpen(true);
        }}
        onClick={() => {
          setOpen(true);
        }}
        onBlur={() => {
          setOpen(false);
          setActive(-1);
        }}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
        }}
        onKeyDown={onKeyDown}
      />
      {expanded && (
        <ul
          id={listId}
          role="listbox"
          aria-label="登录历史"
          className="absolute top-full right-0 left-0 z-20 mt-1 max-h-56 overflow-auto rounded-lg border border-white/15 py-1 shadow-xl"
          style={{ backgroundColor: popoverBg }}
          // Keeps focus in the field so choosing does not blur it first.
          onMouseDown={(e) => {
            e.preventDefault();
          }}
        >
          {companies.map((company, i) => (
            <li
              key={company}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={company === value}
              className={`flex cursor-pointer items-center justify-between gap-2 px-3 py-1.5 text-sm text-white ${
                i === active ? 'bg-white/15' : 'hover:bg-white/10'
              }`}
              onClick={() => {
                choose(company);
              }}
              onMouseEnter={() => {
                setActive(i);
              }}
            >
              <span className="truncate">{company}</span>
              <button
                type="button"
                tabIndex={-1}
                aria-label={`删除 ${company} 的登录历史`}
                className="rounded p-0.5 text-white/70 hover:bg-white/15 hover:text-white"
                onClick={(e) => {
                  e.stopPropagation();
                  onRemove(company);
                }}
              >
                <X size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
