import QRCode from 'qrcode';
import { useEffect, useState } from 'react';

export interface QrOptions {
  width: number;
  margin: number;
  errorCorrectionLevel: 'L' | 'M' | 'Q' | 'H';
}

export type QrImage = { state: 'ready'; data: string } | { state: 'failed' } | { state: 'pending' };

/** The QR image of `text` as a PNG data URL; a render that finishes after `text` changed is dropped. */
export function useQrImage(text: string, options: QrOptions): QrImage {
  const [image, setImage] = useState<{ text: string; image: QrImage } | null>(null);
  const { width, margin, errorCorrectionLevel } = options;
  useEffect(() => {
    let current = true;
    QRCode.toDataURL(text, { width, margin, errorCorrectionLevel }).then(
      (data) => {
        if (current) setImage({ text, image: { state: 'ready', data } });
      },
      () => {
        if (current) setImage({ text, image: { state: 'failed' } });
      },
    );
    return () => {
      current = false;
    };
  }, [text, width, margin, errorCorrectionLevel]);
  return image?.text === text ? image.image : { state: 'pending' };
}
