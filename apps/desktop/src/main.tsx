import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { provideCredentials } from './api/client';
import { PRODUCT_ID } from './api/product';
import { ConsoleRoot } from './app/ConsoleRoot';
import { applyProductTheme } from './shell/theme/productTheme';
import { setupI18n } from './i18n';
import { setDefaultProductId } from './session/lifecycle';
import { currentTokens } from './session/tokens';
import './styles.css';

// Start-up order matters: translations begin loading first, then sign-in's
// product, the request client's credentials and the theme are fixed before the first render.
void setupI18n();
setDefaultProductId(PRODUCT_ID);
provideCredentials(currentTokens);
applyProductTheme(PRODUCT_ID);

const container = document.getElementById('root');
if (!container) throw new Error('missing #root element');
createRoot(container).render(
  <StrictMode>
    <ConsoleRoot />
  </StrictMode>,
);
