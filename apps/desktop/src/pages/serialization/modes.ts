export type ModeKey = 'registry' | 'pack' | 'tree';

export const MODES = [
  { key: 'registry', label: '商品登记', text: '建商品、看件与它们的绑定码' },
  { key: 'pack', label: '扫码装箱', text: '扫箱 + 连扫件,装盒/箱/托盘' },
  { key: 'tree', label: '层级查询', text: '扫任一码,看它在哪/含哪些' },
] as const satisfies readonly { key: ModeKey; label: string; text: string }[];

/** A container handed to packing, or a token handed to the hierarchy. */
export type Prefill =
  | { mode: 'pack'; container: { token: string; level: string } }
  | { mode: 'tree'; token: string }
  | null;

export type Switch = (to: ModeKey, prefill?: Prefill) => void;

/** Who may change the product library and who may pack; the backend refuses the rest anyway. */
export interface SerializationRights {
  editProducts: boolean;
  pack: boolean;
}
