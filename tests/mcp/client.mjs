// An MCP client on the protocol's reference SDK talks to `orlenta-cli mcp`
// over standard input and output: it connects (initialize), lists the tools
// and calls new_catalog, catalog_info, import_photos, export_photos, batch and
// list_presets. Exits non-zero on any mismatch.
//
//   node client.mjs ORLENTA_CLI WORK_FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [binary, work] = process.argv.slice(2);
assert.ok(binary && work, 'usage: node client.mjs ORLENTA_CLI WORK_FOLDER');

const transport = new StdioClientTransport({
    command: binary,
    args: ['mcp'],
    env: { ...process.env },
    stderr: 'pipe',
});
let serverErrors = '';
transport.stderr?.on('data', (chunk) => { serverErrors += chunk; });

const client = new Client({ name: 'orlenta-sdk-test', version: '1.0.0' });
await client.connect(transport);

assert.deepEqual(client.getServerVersion(), { name: 'orlenta', title: 'Pelkamor Orlenta', version: '1.0.0' });
assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
assert.equal(Buffer.byteLength(client.getInstructions(), 'utf8'), 13505);

const { tools } = await client.listTools();
assert.equal(tools.length, 26);
assert.equal(tools[0].name, 'catalog_info');
assert.equal(tools[25].name, 'batch');
assert.deepEqual(tools.find((tool) => tool.name === 'import_photos').inputSchema.required, ['paths']);

const textOf = (result) => {
    assert.equal(result.isError, undefined, JSON.stringify(result));
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return JSON.parse(result.content[0].text);
};

const file = path.join(work, 'sdk', 'Trip');
const created = textOf(await client.callTool({ name: 'new_catalog', arguments: { path: file } }));
assert.equal(created.catalog, `${file}.pkcat`);
assert.equal(created.photos, 0);

const info = textOf(await client.callTool({ name: 'catalog_info', arguments: {} }));
assert.equal(info.catalog, `${file}.pkcat`);
assert.deepEqual(info.folders, []);
assert.equal(info.undo, null);

const refused = await client.callTool({ name: 'catalog_info', arguments: { x: 1 } });
assert.equal(refused.isError, true);
assert.equal(refused.content[0].text, 'catalog_info takes no arguments.');

// Import and export: a real PNG imported and exported, and refusals as
// tool errors with their exact texts.
const errorText = async (name, args) => {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, JSON.stringify(result));
    return result.content[0].text;
};
const pictures = path.join(work, 'sdk', 'pictures');
const empty = path.join(work, 'sdk', 'empty');
fs.mkdirSync(pictures, { recursive: true });
fs.mkdirSync(empty, { recursive: true });
fs.writeFileSync(path.join(pictures, 'dot.png'), Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'));
assert.equal(await errorText('import_photos', { paths: [] }), '"paths" is required: the files and folders to import.');
assert.equal(await errorText('import_photos', { paths: [empty] }), `No photos that can be imported were found in ${empty}.`);
const imported = textOf(await client.callTool({ name: 'import_photos', arguments: { paths: pictures } }));
assert.equal(imported.imported, 1);
assert.equal(imported.catalog_photos, 1);
assert.equal(await errorText('export_photos', { photos: imported.photos, spec: {} }),
    'Say how to export: "spec" (an export spec with at least "folder"), and / or "preset" (list_presets with "kind": "export" shows them).');
assert.equal(await errorText('export_photos', { photos: imported.photos, spec: { folder: empty, post_action: 'reveal' } }),
    '"post_action" must be "none": orlenta-cli does not start other programs.');
const exported = textOf(await client.callTool({
    name: 'export_photos', arguments: { photos: imported.photos, spec: { folder: path.join(work, 'sdk', 'out') } },
}));
assert.equal(exported.count, 1);
assert.equal(exported.exported[0].path, path.join(work, 'sdk', 'out', 'dot.jpg'));
assert.equal(exported.exported[0].bytes, fs.statSync(exported.exported[0].path).size);

const batch = await client.callTool({ name: 'batch', arguments: { operations: [] } });
assert.equal(batch.isError, true);
assert.equal(batch.content[0].text, '"operations" is a list of {"tool": name, "arguments": {...}}.');

const exportPresets = textOf(await client.callTool({ name: 'list_presets', arguments: { kind: 'export' } }));
assert.deepEqual(exportPresets.presets.slice(0, 5).map((preset) => preset.id), [
    'builtin.export.full-size-jpeg', 'builtin.export.web-2048-px', 'builtin.export.email-1200-px',
    'builtin.export.16-bit-tiff', 'builtin.export.original',
]);

// A batch of an edit and an export: the export runs after the edit is
// stored and is listed under "after_commit".
const batched = await client.callTool({
    name: 'batch', arguments: { operations: [
        { tool: 'set_develop_settings', arguments: { photos: imported.photos, settings: { exposure: 0.5 } } },
        { tool: 'export_photos', arguments: { photos: imported.photos, spec: { folder: path.join(work, 'sdk', 'batch') } } },
    ] },
});
assert.equal(batched.isError, undefined, JSON.stringify(batched));
assert.ok(batched.content[0].text.startsWith('Batch done as one undo step.\n1. set_develop_settings: {\n'));
assert.ok(batched.content[0].text.includes('"after_commit": ['));
assert.ok(fs.existsSync(path.join(work, 'sdk', 'batch', 'dot.jpg')));

await client.close();
assert.equal(serverErrors.startsWith('orlenta-cli 1.0.0 MCP server ready. \n'), true, serverErrors);
console.log(`SDK client: 26 tools, created and read ${created.catalog}`);
