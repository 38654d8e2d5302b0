import { Button } from '@heroui/react';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { ReactElement } from 'react';
import { SCOPE_PICKER_GROUPS } from '@/api/enterpriseAdmin/catalogue/catalogue';
import { CheckBox } from '@/components/CheckBox';
import { TextInput } from '@/components/Field';
import { usePageContext } from '../context';
import {
  categoryState,
  clearShown,
  selectAllShown,
  shownGroups,
  toggleCategory,
  toggleScope,
} from './picker';

export interface ScopePickerProps {
  selected: readonly string[];
  onChange: (next: string[]) => void;
  /** Shown ticked, marked as coming from a role, and locked. */
  readOnly?: readonly string[];
  /** A reason text locks the scope and is shown beside it. */
  disabledReason?: (name: string) => string | undefined;
  isDisabled?: boolean;
}

/** Chooses scopes from the catalogue, grouped by namespace and category. */
export function ScopePicker({
  selected,
  onChange,
  readOnly = [],
  disabledReason,
  isDisabled = false,
}: ScopePickerProps): ReactElement {
  const { t } = usePageContext();
  const [search, setSearch] = useState('');
  const [opened, setOpened] = useState<ReadonlySet<string>>(() => {
    const start = new Set<string>();
    for (const ns of SCOPE_PICKER_GROUPS) {
      if (ns.categories.some((c) => c.scopes.some((s) => selected.includes(s.name))))
        start.add(ns.namespace);
    }
    return start;
  });
  const lockedByRole = useMemo(() => new Set(readOnly), [readOnly]);
  const isSelectable = (name: string): boolean =>
    !isDisabled && !lockedByRole.has(name) && disabledReason?.(name) === undefined;
  const groups = useMemo(() => shownGroups(search), [search]);
  const chosen = new Set(selected);
  const ticked = (name: string): boolean => chosen.has(name) || lockedByRole.has(name);
  const searching = search.trim() !== '';

  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-end gap-2">
        <TextInput
          className="min-w-56 flex-1"
          type="search"
          label={t('scopePicker.searchLabel')}
          placeholder={t('scopePicker.searchPlaceholder')}
          value={search}
          onChange={setSearch}
        />
        <Button
          size="sm"
          variant="secondary"
          isDisabled={isDisabled}
          onPress={() => {
            onChange(selectAllShown(selected, groups, isSelectable));
          }}
        >
          {t('scopePicker.selectAll')}
        </Button>
        <Button
          size="sm"
          variant="tertiary"
          isDisabled={isDisabled}
          onPress={() => {
            onChange(clearShown(selected, groups, isSelectable));
          }}
        >
          {t('scopePicker.clearAll')}
        </Button>
      </div>
      <ul className="flex flex-col gap-1">
        {groups.map((ns) => {
          const expanded = searching || opened.has(ns.namespace);
          const count = ns.categories.reduce(
            (n, c) => n + c.scopes.filter((s) => ticked(s.name)).length,
            0,
          );
          return (
            <li key={ns.namespace} className="rounded-lg border border-border">
              <button
                type="button"
                aria-expanded={expanded}
                className="flex w-full items-center justify-between gap-2 px-3 py-2 text-left text-sm"
                onClick={() => {
                  setOpened((prev) => {
                    const next = new Set(prev);
                    if (next.has(ns.namespace)) next.delete(ns.namespace);
                    else next.add(ns.namespace);
                    return next;
                  });
                }}
              >
                <span className="flex items-center gap-1 font-semibold">
                  {expanded ? (
                    <ChevronDown size={14} aria-hidden="true" />
                  ) : (
                    <ChevronRight size={14} aria-hidden="true" />
                  )}
                  {ns.label}
                </span>
                <span className="text-xs text-muted">
                  {t('scopePicker.nsSelected', { count })} / {ns.total}
                </span>
              </button>
              {expanded && (
                <div className="flex flex-col gap-2 border-t border-border px-3 py-2">
                  {ns.categories.map((category) => {
                    const state = categoryState(
                      category,
                      new Set([...chosen, ...lockedByRole]),
                      isSelectable,
                    );
                    return (
                      <fieldset key={category.category} className="flex flex-col gap-1">
                        <legend className="flex w-full items-center justify-between gap-2">
                          <CheckBox
                            checked={state.checked}
                            indeterminate={state.indeterminate}
                            isDisabled={state.disabled}
                            label={<span className="font-medium">{category.label}</span>}
                            onChange={() => {
                              onChange(toggleCategory(selected, category, isSelectable));
                            }}
                          />
                          <span className="text-xs text-muted">
                            {state.selectedCount} / {state.shownCount}
                          </span>
                        </legend>
                        <ul className="grid grid-cols-1 gap-1 pl-6 md:grid-cols-2">
                          {category.scopes.map((scope) => {
                            const reason = disabledReason?.(scope.name);
                            const fromRole = lockedByRole.has(scope.name);
                            return (
                              <li key={scope.name} className="flex items-start gap-1">
                                <CheckBox
                                  checked={ticked(scope.name)}
                                  isDisabled={!isSelectable(scope.name)}
                                  onChange={() => {
                                    onChange(toggleScope(selected, scope.name));
                                  }}
                                  label={
                                    <span className="flex flex-col">
                                      <span className="font-mono text-xs">{scope.name}</span>
                                      <span className="text-xs text-muted">
                                        {scope.description}
                                        {fromRole && ` · ${t('scopePicker.fromRole')}`}
                                        {reason && ` · ${reason}`}
                                      </span>
                                    </span>
                                  }
                                />
                              </li>
                            );
                          })}
                        </ul>
                      </fieldset>
                    );
                  })}
                </div>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
