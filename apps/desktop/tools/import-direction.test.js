import path from 'node:path';
import { RuleTester } from 'eslint';
import { describe, it } from 'vitest';
import { boundaries } from './import-direction.js';

RuleTester.describe = describe;
RuleTester.it = it;

const src = path.resolve(import.meta.dirname, '..', 'src');
const at = (file) => path.join(src, file);
const tester = new RuleTester({ languageOptions: { ecmaVersion: 2022, sourceType: 'module' } });

tester.run('import-direction', boundaries.rules['import-direction'], {
  valid: [
    { filename: at('app/routes.tsx'), code: "import { a } from '@/pages/login/LoginRoute';" },
    { filename: at('app/routes.tsx'), code: "const p = import('@/pages/dashboard/Page');" },
    {
      filename: at('pages/login/LoginRoute.tsx'),
      code: "import { a } from '@/session/lifecycle';",
    },
    { filename: at('pages/login/LoginRoute.tsx'), code: "import { a } from './LoginForm';" },
    { filename: at('pages/login/parts/Field.tsx'), code: "import { a } from '../LoginRoute';" },
    { filename: at('i18n/i18n.test.ts'), code: "import { a } from '.';" },
    { filename: at('session/lifecycle.ts'), code: "import { a } from '@/api/client';" },
    { filename: at('main.tsx'), code: "import { a } from './app/ConsoleRoot';" },
    { filename: at('components/Table.tsx'), code: "import { a } from '@/test/server';" },
  ],
  invalid: [
    {
      filename: at('components/Table.tsx'),
      code: "import { a } from '@/pages/login/LoginRoute';",
      errors: [{ messageId: 'upward' }],
    },
    {
      filename: at('session/lifecycle.ts'),
      code: "import { a } from '@/app/routes';",
      errors: [{ messageId: 'upward' }],
    },
    {
      filename: at('pages/login/LoginRoute.tsx'),
      code: "import { a } from '@/app/routes';",
      errors: [{ messageId: 'upward' }],
    },
    {
      filename: at('pages/login/LoginRoute.tsx'),
      code: "import { a } from '@/pages/dashboard/Page';",
      errors: [{ messageId: 'crossPage' }],
    },
    {
      filename: at('pages/login/LoginRoute.tsx'),
      code: "export { a } from '../dashboard/Page';",
      errors: [{ messageId: 'crossPage' }],
    },
    {
      filename: at('pages/login/LoginRoute.tsx'),
      code: "import { a } from '@/shell/Rail';",
      errors: [{ messageId: 'upward' }],
    },
    {
      filename: at('shell/Rail.tsx'),
      code: "import { a } from '@/pages/login/LoginRoute';",
      errors: [{ messageId: 'upward' }],
    },
    {
      filename: at('api/client.ts'),
      code: "const m = import('../main');",
      errors: [{ messageId: 'upward' }],
    },
  ],
});
