/**
 * Hands a file to the browser (or the desktop shell) as a download; returns
 * once it was handed over and throws when that failed, so the caller
 * reports success only after this returned.
 */
export function saveFile(data: Blob, name: string): void {
  const url = URL.createObjectURL(data);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // Revoking at once can cancel the download in some engines.
    setTimeout(() => {
      URL.revokeObjectURL(url);
    }, 60_000);
  }
}
