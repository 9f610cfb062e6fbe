// Ping latency as an MCP client on the reference SDK sees it: 1,000
// sequential pings to `orlenta-cli mcp`, median and 99th percentile.
// Uses the SDK as the client test installs it: MODULES is a folder where
// `npm ci` ran with tests/mcp's lock file (the mcp test leaves one in
// build/test/tests/mcp).
//
//   node bench/mcp_ping.mjs path/to/orlenta-cli MODULES [count]
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [binary, modules] = process.argv.slice(2);
const count = Number(process.argv[4] ?? 1000);
const require = createRequire(path.join(path.resolve(modules), 'package.json'));
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');

const scratch = mkdtempSync(path.join(tmpdir(), 'orlenta-ping-'));
const transport = new StdioClientTransport({
    command: binary,
    args: ['mcp'],
    env: { ...process.env, HOME: scratch, ORLENTA_CLI_SETTINGS_DIR: scratch, XDG_RUNTIME_DIR: scratch },
    stderr: 'ignore',
});
const client = new Client({ name: 'orlenta-ping-bench', version: '1.0.0' });
const started = process.hrtime.bigint();
await client.connect(transport);
const connected = Number(process.hrtime.bigint() - started) / 1e6;

for (let i = 0; i < 50; ++i)
    await client.ping();
const times = [];
for (let i = 0; i < count; ++i) {
    const t0 = process.hrtime.bigint();
    await client.ping();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
await client.close();
rmSync(scratch, { recursive: true, force: true });

times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`connect (spawn + initialize): ${connected.toFixed(1)} ms`);
console.log(`${count} sequential pings: median ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, `
    + `max ${times[times.length - 1].toFixed(3)} ms`);
