// The browser tests' npm packages live in the build folder, not beside the
// tests: a bare import that is not found the usual way is looked up in the
// node_modules folder named by KOV_NODE_MODULES.
// Usage: node --import ./resolve_from_build.mjs --test ...
import { register } from 'node:module';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const modules = process.env.KOV_NODE_MODULES;
if (!modules) throw new Error('KOV_NODE_MODULES names no node_modules folder');
// Resolving from a file inside the folder that holds node_modules.
const parentURL = pathToFileURL(path.join(path.dirname(path.resolve(modules)), 'index.mjs')).href;

const hooks = `
export async function resolve(specifier, context, nextResolve) {
  try {
    return await nextResolve(specifier, context);
  } catch (error) {
    const bare = !/^([./]|[a-z]+:)/.test(specifier);
    if (!bare || error?.code !== 'ERR_MODULE_NOT_FOUND') throw error;
    return nextResolve(specifier, { ...context, parentURL: ${JSON.stringify(parentURL)} });
  }
}`;
register(`data:text/javascript,${encodeURIComponent(hooks)}`);
