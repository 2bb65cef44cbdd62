// The API's OpenRPC document, as webapi-host serves it, through the OpenRPC project's own tools in
// their default settings, as a client's developer would take it: the meta-schema, the test-coverage
// runner against a live simulator and the generator of a client's types.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { isDeepStrictEqual } = require('node:util');
const { after, before, test } = require('node:test');

const { parseOpenRPCDocument, validateOpenRPCDocument } = require('@open-rpc/schema-utils-js');
const coverage = require('@open-rpc/test-coverage').default;
const JsonSchemaFakerRule =
  require('@open-rpc/test-coverage/build/rules/json-schema-faker-rule').default;
const ExamplesRule = require('@open-rpc/test-coverage/build/rules/examples-rule').default;
const Typings = require('@open-rpc/typings').default;

// The test-coverage tool reads a document with the parser of its own dependencies, as its command
// does.
const coverageParser = require(
  require.resolve('@open-rpc/schema-utils-js', {
    paths: [path.dirname(require.resolve('@open-rpc/test-coverage/package.json'))],
  }),
);

// How the console's tests start a host and read its address.
const { env, listeningAt } = require(path.join(__dirname, '..', 'console', 'harness.js'));

// The simulator's default modems on a port of the system's choosing.
function startHost() {
  const environment = { ...process.env };
  delete environment.USBMODEM_SIM_STATE;
  const child = spawn(
    env('OPENRPC_HOST'),
    ['--module', env('OPENRPC_MODULE'), '--listen', '127.0.0.1:0'],
    { env: environment, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  return { child, address: listeningAt(child) };
}

let host;
let baseUrl;
let served;

before(async () => {
  host = startHost();
  baseUrl = await host.address;
  const answer = await fetch(`${baseUrl}/rpc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'rpc.discover' }),
  });
  served = (await answer.json()).result;
});

// A host that ends otherwise than cleanly on SIGTERM (a sanitizer's report) fails the run.
after(async () => {
  const ended = new Promise((resolve) => host.child.once('exit', resolve));
  host.child.kill('SIGTERM');
  assert.equal(await ended, 0, 'webapi-host ends cleanly');
});

// A fresh copy for each tool: the parser dereferences the document in place.
function servedCopy() {
  return structuredClone(served);
}

test('the served document validates against the OpenRPC meta-schema', async () => {
  assert.equal(validateOpenRPCDocument(servedCopy()), true);
  const parsed = await parseOpenRPCDocument(servedCopy());
  assert.equal(parsed.methods.length, served.methods.length);
});

// The generated calls' answers: a result must fit the method's result schema (the default rule,
// with the strict JSON Schema validator that the tool brings); an error must be one the method
// declares, by code and message, and by its data where the declaration gives one.
class ResultOrDeclaredErrorRule extends JsonSchemaFakerRule {
  constructor(methods) {
    super();
    this.methods = methods;
  }

  validateCall(call) {
    if (call.error === undefined) {
      return super.validateCall(call);
    }
    const declared = this.methods.get(call.methodName).errors ?? [];
    call.valid = declared.some(
      (error) =>
        error.code === call.error.code &&
        error.message === call.error.message &&
        (!('data' in error) || isDeepStrictEqual(error.data, call.error.data)),
    );
    if (!call.valid) {
      call.reason = `an error the method does not declare: ${JSON.stringify(call.error)}`;
    }
    return call;
  }
}

// The calls as the tool ends them; its console reporter would end the process.
class CollectingReporter {
  onBegin() {}
  onTestBegin() {}
  onTestEnd() {}
  onEnd(options, calls) {
    this.calls = calls;
  }
}

test('a live simulator answers generated calls with fitting results or declared errors', async (t) => {
  const document = await coverageParser.parseOpenRPCDocument(servedCopy());
  document.servers = [{ name: 'this test', url: `${baseUrl}/rpc` }];
  const reporter = new CollectingReporter();
  const methods = new Map(document.methods.map((method) => [method.name, method]));
  await coverage({
    openrpcDocument: document,
    transport: 'http',
    reporters: [reporter],
    rules: [new ResultOrDeclaredErrorRule(methods), new ExamplesRule()],
  });
  const called = new Set(reporter.calls.map((call) => call.methodName));
  assert.deepEqual([...called].sort(), [...methods.keys()].sort(), 'every method is called');
  const results = reporter.calls.filter((call) => call.error === undefined);
  assert.ok(results.length > 0, 'some calls have results');
  const withResults = [...new Set(results.map((call) => call.methodName))].join(', ');
  t.diagnostic(`${reporter.calls.length} calls, ${results.length} with results (${withResults})`);
  const invalid = reporter.calls
    .filter((call) => !call.valid)
    .map((call) => {
      const why = call.reason ?? call.requestError;
      return `${call.methodName}(${JSON.stringify(call.params)}): ${why}`;
    });
  assert.deepEqual(invalid, []);
});

test("a generated client's types carry the schemas' names", async (t) => {
  const document = await parseOpenRPCDocument(servedCopy());
  // What the generator warns of (a type that is an array of types, where it advises oneOf).
  const warned = t.mock.method(console, 'warn', () => {});
  const client = new Typings(document).toString('typescript');
  assert.deepEqual(
    warned.mock.calls.map((call) => call.arguments.flat().join(' ')),
    [],
    'no warning',
  );
  const named = new Set(client.match(/(?<=^export (?:type|interface) )\w+/gm));
  const missing = Object.keys(served.components.schemas).filter((name) => !named.has(name));
  assert.deepEqual(missing, [], 'every component schema is a type of the client');
  // Each type is named by the document: a title, one type of a title's union of types
  // (TextAsString), a union of titles (AnyOfText...), or a method's name.
  const titles = [];
  JSON.stringify(served, (key, value) => {
    if (key === 'title' && typeof value === 'string') titles.push(value);
    return value;
  });
  const oneOf = `(?:${titles.join('|')})`;
  const documentName = new RegExp(`^(?:${oneOf}(?:As[A-Z][a-z]+)?|AnyOf${oneOf}+)$`);
  const methodNames = new Set(served.methods.map((m) => m.name.replaceAll('.', '').toLowerCase()));
  const unnamed = [...named].filter(
    (name) => !documentName.test(name) && !methodNames.has(name.toLowerCase()),
  );
  assert.deepEqual(unnamed, [], 'types named by the document, not by a hash of a schema');
});
