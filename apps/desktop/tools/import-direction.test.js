// @vitest-environment node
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
    { filename: at('components/notice.ts'), code: "import { a } from '@/api/errors';" },
    { filename: at('auth/scopes.ts'), code: "import { a } from '@/session/tokens';" },
    { filename: at('session/tokens.ts'), code: "import { a } from '@/platform/shell';" },
    { filename: at('shell/Rail.tsx'), code: "import { a } from '@/navigation/model';" },
    { filename: at('session/shared.test.ts'), code: "import { a } from '@/components/Field';" },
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
    ...[
      ['api/client.ts', '@/session/tokens'],
      ['session/tokens.ts', '@/auth/scopes'],
      ['auth/scopes.ts', '@/components/Field'],
      ['components/Field.tsx', '@/shell/Rail'],
      ['api/client.ts', '@/platform/shell'],
      ['navigation/model.ts', '@/components/Field'],
    ].map(([file, target]) => ({
      filename: at(file),
      code: `import { a } from '${target}';`,
      errors: [{ messageId: 'upward' }],
    })),
    {
      filename: at('widgets/Thing.tsx'),
      code: "import { a } from '@/api/client';",
      errors: [{ messageId: 'unranked' }],
    },
  ],
});
