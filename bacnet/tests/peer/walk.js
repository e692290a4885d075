// Reads every property of every object of a device, as a building
// workstation does when it meets one: the Device's Object_List, then a
// ReadPropertyMultiple of ALL of each object (segmented answers accepted),
// with one of two independent client libraries:
//
//   walk.js --client bacnet-js|node-bacnet [--port P] [--to IP:PORT] [--device D] [--timeout MS]
//
// Prints one JSON line: {"objects": N, "properties": M, "failures":
// [{object, error}...], "views": {instance: [[type, instance]...]}}, the
// failures being the requests the client could not complete or decode, and
// "views" each structured view's Subordinate_List as the client decoded it.
'use strict';
const { options, print } = require('./peer');

function client(name, opts) {
  const timeout = Number(opts.timeout || 5000);
  if (name === 'node-bacnet') {
    // This client cannot take a segmented answer (it acknowledges segments
    // by broadcast, with invoke id 0), yet always says it does: its
    // requests go out without the segmented-response-accepted bit, so a
    // device answers what does not fit 1476 octets with an Abort at once,
    // and the walk reads that object property by property, and a long
    // array element by element.
    const apdu = require('node-bacnet/lib/apdu');
    const encode = apdu.encodeConfirmedServiceRequest;
    apdu.encodeConfirmedServiceRequest = (buffer, type, service, maxSegments, maxApdu, ...rest) =>
      encode(buffer, type & ~0x02, service, 0, maxApdu, ...rest);
    const Bacnet = require('node-bacnet');
    const c = new Bacnet({ port: opts.port, apduTimeout: timeout });
    const promised = (fn) => (...args) => new Promise((resolve, reject) => {
      fn.call(c, ...args, (err, value) => (err ? reject(err) : resolve(value)));
    });
    const readProperty = promised(c.readProperty);
    return {
      ready: (go) => go(),
      readProperty: (r, o, p, index) => readProperty(r, o, p, index === undefined ? {} : { arrayIndex: index }),
      readPropertyMultiple: (r, list) => promised(c.readPropertyMultiple)(r, list, {}),
      receiver: opts.to,
      byElement: true,
      close: () => c.close(),
    };
  }
  const BacnetClient = require('@bacnet-js/client').default;
  const c = new BacnetClient({ port: opts.port, apduTimeout: timeout });
  return {
    ready: (go) => c.on('listening', go),
    readProperty: (r, o, p, index) => c.readProperty(r, o, p, index === undefined ? {} : { arrayIndex: index }),
    readPropertyMultiple: (r, list) => c.readPropertyMultiple(r, list),
    receiver: { address: opts.to },
    close: () => c.close(),
  };
}

// An object identifier as either client decodes it, possibly inside a
// BACnetDeviceObjectReference.
function objectIdOf(entry) {
  let v = entry && entry.value;
  while (v && v.value !== undefined && v.instance === undefined) v = v.value;
  return v && v.instance !== undefined ? [v.type, v.instance] : null;
}

// A property's values: whole, or, when the answer would need segments
// this client cannot take, element by element.
async function readWhole(c, objectId, property) {
  try {
    return (await c.readProperty(c.receiver, objectId, property)).values;
  } catch (err) {
    if (!c.byElement || !/Abort/.test(err.message)) throw err;
  }
  const count = (await c.readProperty(c.receiver, objectId, property, 0)).values[0].value;
  const values = [];
  for (let i = 1; i <= count; i++) values.push(...(await c.readProperty(c.receiver, objectId, property, i)).values);
  return values;
}

// Every property the object has, by ReadProperty of each standard
// identifier (0-511); an unknown one answers property / unknown-property.
async function propertyByProperty(c, objectId) {
  const properties = [];
  for (let id = 0; id < 512; id++) {
    if (id === 8 || id === 80 || id === 105) continue;  // ALL, OPTIONAL, REQUIRED
    try {
      properties.push({ id, value: await readWhole(c, objectId, id) });
    } catch (err) {
      if (!/Class:2 - Code:32|BacnetError/.test(err.message)) throw err;
    }
  }
  return properties;
}

async function walk(opts) {
  const c = client(opts.client, opts);
  await new Promise((resolve) => c.ready(resolve));
  const device = { type: 8, instance: Number(opts.device || 4194303) };
  const out = { objects: 0, properties: 0, failures: [], views: {} };
  const objects = (await readWhole(c, device, 76)).map(objectIdOf);
  for (const [type, instance] of objects) {
    out.objects++;
    try {
      let properties;
      try {
        const result = await c.readPropertyMultiple(c.receiver,
          [{ objectId: { type, instance }, properties: [{ id: 8, index: 0xFFFFFFFF }] }]);
        // {id, value} (bacnet-js) or {property: {id}, value} (node-bacnet).
        properties = result.values[0].values.map((p) => ({ id: p.property ? p.property.id : p.id, value: p.value }));
      } catch (err) {
        if (!c.byElement || !/Abort/.test(err.message)) throw err;
        properties = await propertyByProperty(c, { type, instance });
      }
      out.properties += properties.length;
      if (type === 29) {
        const subordinates = properties.find((p) => p.id === 211);
        out.views[instance] = subordinates ? subordinates.value.map(objectIdOf) : null;
      }
    } catch (err) {
      out.failures.push({ object: [type, instance], error: err.message });
    }
  }
  c.close();
  return out;
}

const opts = options(process.argv.slice(2));
opts.to = opts.to || '192.0.2.1:47808';
if (!process.argv.includes('--port')) opts.port = 47902;
walk(opts).then((out) => {
  print(out);
  process.stdout.write('', () => process.exit());
}, (err) => {
  print({ error: err.message });
  process.stdout.write('', () => process.exit(1));
});
