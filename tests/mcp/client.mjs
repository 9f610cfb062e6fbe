// An MCP client on the protocol's reference SDK talks to `orlenta-cli mcp`
// over standard input and output: it connects (initialize), lists the tools
// and calls new_catalog, catalog_info, import_photos, export_photos, batch,
// list_presets, keywords and search_photos, and renders a picture it writes
// with render_image and histogram. Exits non-zero on any mismatch.
//
//   node client.mjs ORLENTA_CLI WORK_FOLDER
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

// A w x h RGB PNG with a colour gradient, made by hand (no image package).
const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes)
        c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
};
const pngBytes = (w, h) => {
    const chunk = (type, data) => {
        const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
        const out = Buffer.alloc(body.length + 8);
        out.writeUInt32BE(data.length, 0);
        body.copy(out, 4);
        out.writeUInt32BE(crc32(body), body.length + 4);
        return out;
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(w, 0);
    header.writeUInt32BE(h, 4);
    header.set([8, 2, 0, 0, 0], 8);
    const rows = Buffer.alloc(h * (1 + 3 * w));
    for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x)
            rows.set([Math.floor((x * 255) / w), Math.floor((y * 255) / h), 90], y * (1 + 3 * w) + 1 + 3 * x);
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
};

// The first quantisation table of a JPEG file, in the order it is stored.
const firstQuantisationTable = (jpeg) => {
    for (let at = 2; at + 4 <= jpeg.length && jpeg[at] === 0xff;) {
        const length = jpeg.readUInt16BE(at + 2);
        if (jpeg[at + 1] === 0xdb)
            return Array.from(jpeg.subarray(at + 5, at + 5 + 64));
        at += 2 + length;
    }
    return [];
};
// The standard luminance table scaled to a quality as the IJG encoder does,
// in the zigzag order a file stores it.
const luminanceTableAt = (quality) => {
    const standard = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
        14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99];
    const zigzag = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
        13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
        39, 46, 53, 60, 61, 54, 47, 55, 62, 63];
    const scale = quality < 50 ? Math.floor(5000 / quality) : 200 - 2 * quality;
    return zigzag.map((i) => Math.min(255, Math.max(1, Math.floor((standard[i] * scale + 50) / 100))));
};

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

// render_image of a picture the catalog does not hold: by default a JPEG at
// quality 85, then the info with the encoded size.
const picture = path.join(work, 'sdk', 'gradient.png');
fs.writeFileSync(picture, pngBytes(320, 200));
const rendered = await client.callTool({ name: 'render_image', arguments: { photo: picture } });
assert.equal(rendered.isError, undefined, JSON.stringify(rendered).slice(0, 400));
assert.equal(rendered.content.length, 2);
const [image, described] = rendered.content;
assert.equal(image.type, 'image');
assert.equal(image.mimeType, 'image/jpeg');
const jpeg = Buffer.from(image.data, 'base64');
assert.deepEqual([jpeg[0], jpeg[1]], [0xff, 0xd8]);
assert.deepEqual(firstQuantisationTable(jpeg), luminanceTableAt(85));
assert.equal(described.type, 'text');
const renderInfo = JSON.parse(described.text);
assert.equal(renderInfo.bytes, jpeg.length);
assert.deepEqual(renderInfo.size, [320, 200]);
assert.equal(renderInfo.file, picture);
assert.equal(renderInfo.photo, undefined);

const png = await client.callTool({ name: 'render_image',
    arguments: { photo: picture, format: 'png', max_size: 64 } });
assert.equal(png.content[0].mimeType, 'image/png');
const pngData = Buffer.from(png.content[0].data, 'base64');
assert.equal(pngData.subarray(1, 4).toString('latin1'), 'PNG');
assert.equal(JSON.parse(png.content[1].text).bytes, pngData.length);

const stats = textOf(await client.callTool({ name: 'histogram', arguments: { photo: picture } }));
assert.equal(stats.luminance.length, 16);
assert.equal(stats.file, picture);
const badBins = await client.callTool({ name: 'histogram', arguments: { photo: picture, bins: 128 } });
assert.equal(badBins.isError, true);
assert.equal(badBins.content[0].text, '"bins" must be 16, 32, 64 or 256.');

// A photo of the catalog renders with its id in the info.
const ofCatalog = await client.callTool({ name: 'render_image', arguments: { photo: imported.photos[0] } });
assert.equal(JSON.parse(ofCatalog.content[1].text).photo, imported.photos[0]);

// Organising: a keyword made and given to the imported photo, which a
// search then finds with its keyword.
const keyword = textOf(await client.callTool({ name: 'keywords', arguments: { action: 'create', keyword: 'animal|owl' } }));
assert.equal(keyword.keyword, 'animal|owl');
const tagged = textOf(await client.callTool({
    name: 'keywords', arguments: { action: 'add', photos: imported.photos, keywords: ['animal|owl'] },
}));
assert.deepEqual(tagged.keywords, ['animal|owl']);
const found = textOf(await client.callTool({ name: 'search_photos', arguments: { keywords: ['owl'], detail: true } }));
assert.equal(found.total, 1);
assert.equal(found.photos[0].file_name, 'dot.png');
assert.deepEqual(found.photos[0].keywords, ['animal|owl']);

await client.close();
assert.equal(serverErrors.startsWith('orlenta-cli 1.0.0 MCP server ready. \n'), true, serverErrors);
console.log(`SDK client: 26 tools, created and read ${created.catalog}, rendered ${picture}`);
