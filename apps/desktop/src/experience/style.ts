// The page style of every experience; `--ql` is the brand colour.
export function pageStyle(color: string): string {
  return `:root{--ql:${color}}
*{box-sizing:border-box}
body{margin:0;background:#f6f7f8;color:#18181b;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI","PingFang SC","Noto Sans CJK SC","Microsoft YaHei",sans-serif}
.ql-wrap{max-width:480px;margin:0 auto;background:#fff;min-height:100vh}
.ql-head{padding:16px;border-bottom:1px solid #e4e4e7;display:flex;flex-direction:column;gap:8px}
.ql-body{padding:8px 16px 32px;display:flex;flex-direction:column;gap:12px}
.ql-text{font-size:14px;line-height:1.6;margin:0}
.ql-img,.ql-video,.ql-iframe{width:100%;border-radius:10px;border:0;display:block}
.ql-iframe{min-height:200px}
.ql-audio{width:100%}
.ql-cta{display:block;width:100%;text-align:center;padding:12px;border:0;border-radius:10px;background:var(--ql);color:#fff;font-weight:700;font-size:14px;text-decoration:none;cursor:pointer}
.ql-cta:disabled,.ql-cta[aria-disabled="true"]{opacity:.6}
.ql-link,.ql-doc{color:var(--ql);text-decoration:underline;font-size:14px}
.ql-blocked{color:#a1a1aa;text-decoration:line-through}
.ql-cta.ql-blocked{background:#f4f4f5}
.ql-adslot-ph{min-height:72px;border:1px dashed #d4d4d8;border-radius:10px;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:4px;text-decoration:none;background:repeating-linear-gradient(45deg,#fafafa,#fafafa 8px,#f4f4f5 8px,#f4f4f5 16px)}
.ql-adslot-tag{font-size:10px;text-transform:uppercase;letter-spacing:.08em}
.ql-adslot-unit{font-family:ui-monospace,SFMono-Regular,Menlo,monospace;font-size:12px}
.ql-form{border:1px solid #e4e4e7;border-radius:12px;padding:14px;display:flex;flex-direction:column;gap:10px}
.ql-form h3{margin:0;font-size:15px}
.ql-field{display:flex;flex-direction:column;gap:4px;font-size:13px}
.ql-field input,.ql-field select,.ql-field textarea{font:inherit;padding:8px;border:1px solid #d4d4d8;border-radius:8px}
.ql-discount{border:1px dashed var(--ql);border-radius:12px;padding:14px;display:flex;flex-direction:column;gap:8px}
.ql-discount-label{font-weight:700}
.ql-discount-reward{margin:0;font-size:13px}
.ql-discount-code-box{display:flex;gap:8px;align-items:center}
.ql-discount-code{font-family:ui-monospace,SFMono-Regular,Menlo,monospace;font-size:16px}
.ql-hub{display:flex;flex-direction:column;gap:8px}
.ql-hub-link{display:block;text-align:center;padding:10px;border:1px solid #e4e4e7;border-radius:12px;color:#18181b;text-decoration:none}
.ql-account-grid{display:grid;grid-template-columns:1fr 1fr;gap:8px}
.ql-account-card{border:1px solid #e4e4e7;border-radius:10px;padding:10px;display:flex;flex-direction:column;gap:4px}
.ql-account-label{font-size:12px;color:#52525b}
.ql-account-value{font-size:18px;font-weight:700;color:var(--ql)}
.ql-account-title,.ql-wishlist-title,.ql-referral-title{margin:0 0 8px;font-size:15px}
.ql-wishlist,.ql-referral{display:flex;flex-direction:column;gap:8px}
.ql-badge{text-align:center;padding:6px 10px;border-radius:999px;font-size:13px;font-weight:600;align-self:center}`;
}
