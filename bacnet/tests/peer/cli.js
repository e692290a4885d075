// A BACnet/IP client for a person at a shell (run it in the peer's
// namespace of sim/bacnet_ns.sh with node_modules/.bin/node), on the test
// peer's library and requests (peer.js). Every answer is one JSON line.
//
//   cli.js who-is [--broadcast IP] [--wait MS]
//   cli.js read ADDRESS TYPE:INSTANCE PROPERTY [INDEX]
//   cli.js write ADDRESS TYPE:INSTANCE PROPERTY TAG VALUE [PRIORITY]
//   cli.js read-multiple ADDRESS TYPE:INSTANCE PROPERTY...
//   cli.js read-range ADDRESS TYPE:INSTANCE PROPERTY POSITION COUNT
//   cli.js subscribe-cov ADDRESS TYPE:INSTANCE [LIFETIME] [--wait MS]
//
// ADDRESS is IP[:PORT] (port 47808 by default); TYPE, PROPERTY and TAG are
// numbers (device 8, Object_Name 77, character string 7, ...). The client
// sends from port 47809; who-is listens on 47808 for the broadcast I-Ams.
'use strict';
const BacnetClient = require('@bacnet-js/client').default;
const { options, print, whois, requests } = require('./peer.js');

function object(text) {
  const [type, instance] = text.split(':').map(Number);
  return [type, instance];
}

function value(tag, text) {
  const number = Number(tag);
  if (number === 7) return { type: 7, value: text };
  if (number === 1) return { type: 1, value: text === 'true' || text === '1' };
  return { type: number, value: Number(text) };
}

// The request of each command from its arguments.
const build = {
  read: ([, obj, property, index]) => ({ op: 'readProperty', object: object(obj), property: Number(property),
    ...(index !== undefined ? { index: Number(index) } : {}) }),
  write: ([, obj, property, tag, text, priority]) => ({ op: 'writeProperty', object: object(obj),
    property: Number(property), value: value(tag, text), ...(priority ? { priority: Number(priority) } : {}) }),
  'read-multiple': ([, obj, ...properties]) => ({ op: 'readPropertyMultiple',
    objects: [[...object(obj), properties.map(Number)]] }),
  'read-range': ([, obj, property, position, count]) => ({ op: 'readRange', object: object(obj),
    property: Number(property), position: Number(position), count: Number(count) }),
};

function withPort(address) {
  return address.includes(':') ? address : `${address}:47808`;
}

function run(command, opts) {
  const [address, obj, lifetime] = opts.rest;
  const receiver = { address: withPort(address) };
  const client = new BacnetClient({ port: 47809, apduTimeout: 3000 });
  client.on('error', (err) => print({ error: err.message }));
  client.on('covNotifyUnconfirmed', (message) => print({ notify: message.payload }));
  client.on('listening', async () => {
    try {
      if (command === 'subscribe-cov') {
        const [type, instance] = object(obj);
        await client.subscribeCov(receiver, { type, instance }, 1, false, false, Number(lifetime || 300));
        print({ subscribed: true });
        await new Promise((resolve) => setTimeout(resolve, opts.wait));
      } else {
        const q = build[command](opts.rest);
        const answer = await requests[q.op](client, receiver, q);
        print({ value: answer === undefined ? null : answer });
      }
    } catch (err) {
      print({ error: err.message });
      process.exitCode = 1;
    }
    client.close();
    process.stdout.write('', () => process.exit());
  });
}

const [command, ...argv] = process.argv.slice(2);
const opts = options(argv);
if (command === 'who-is') {
  whois(opts);
} else if (build[command] || command === 'subscribe-cov') {
  if (opts.rest.length < 2) {
    process.stderr.write(`cli.js ${command}: ADDRESS and TYPE:INSTANCE are needed\n`);
    process.exit(2);
  }
  run(command, opts);
} else {
  process.stderr.write('usage: cli.js who-is|read|write|read-multiple|read-range|subscribe-cov ...\n');
  process.exit(2);
}
