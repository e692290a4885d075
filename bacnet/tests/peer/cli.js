// A BACnet/IP client for a person at a shell (run it in the peer's
// namespace of sim/bacnet_ns.sh with node_modules/.bin/node), on the test
// peer's library and requests (peer.js). Every answer is one JSON line.
//
//   cli.js who-is [--broadcast IP] [--wait MS]
//   cli.js read ADDRESS TYPE:INSTANCE PROPERTY [INDEX]
//   cli.js write ADDRESS TYPE:INSTANCE PROPERTY TAG VALUE [PRIORITY]
//   cli.js read-multiple ADDRESS TYPE:INSTANCE PROPERTY...
//   cli.js read-range ADDRESS TYPE:INSTANCE PROPERTY POSITION COUNT
//   cli.js read-range-ack ADDRESS TYPE:INSTANCE PROPERTY POSITION COUNT
//   cli.js subscribe-cov ADDRESS TYPE:INSTANCE [LIFETIME] [--wait MS]
//   cli.js recipient ADDRESS CLASS RECIPIENT [--pid N] [--confirmed] [--clear] [--dry-run]
//
// ADDRESS is IP[:PORT] (port 47808 by default); TYPE, PROPERTY and TAG are
// numbers (device 8, Object_Name 77, character string 7, ...). The client
// sends from port 47809; who-is listens on 47808 for the broadcast I-Ams.
//
// recipient writes the Recipient_List of Notification Class CLASS to one
// destination: the device at RECIPIENT (IP[:PORT]) by its address, every
// day from 00:00:00.00 to 23:59:59.99, process N (default 1), unconfirmed
// notifications unless --confirmed, every transition. --clear writes an
// empty list (RECIPIENT may then be left out). --dry-run prints the
// datagram it would send as {"hex": ...} and sends nothing.
'use strict';
const BacnetClient = require('@bacnet-js/client').default;
const enums = require('@bacnet-js/client');
const baApdu = require('@bacnet-js/client/dist/lib/apdu');
const baAsn1 = require('@bacnet-js/client/dist/lib/asn1');
const baBvlc = require('@bacnet-js/client/dist/lib/bvlc');
const baNpdu = require('@bacnet-js/client/dist/lib/npdu');
const services = require('@bacnet-js/client/dist/lib/services');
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

// read-range-ack: ReadRange by position answered with the ACK's own octets
// from its object identifier on ({"ack": hex}). The client finds the end of
// the items by their first octet that looks like a closing tag 5, which
// event-log records may hold; the caller decodes the ACK itself.
build['read-range-ack'] = (args) => ({ ...build['read-range'](args), op: 'readRangeAck' });
requests.readRangeAck = async (client, receiver, q) => {
  const invokeId = client._getInvokeId();
  const buffer = client._getApduBuffer(receiver);
  baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE | enums.NpduControlBit.EXPECTING_REPLY, receiver);
  baApdu.encodeConfirmedServiceRequest(buffer, enums.PduType.CONFIRMED_REQUEST, enums.ConfirmedServiceChoice.READ_RANGE,
    enums.MaxSegmentsAccepted.SEGMENTS_0, enums.MaxApduLengthAccepted.OCTETS_1476, invokeId, 0, 0);
  const [type, instance] = q.object;
  services.ReadRange.encode(buffer, { type, instance }, q.property, enums.ASN1_ARRAY_ALL,
    enums.ReadRangeType.BY_POSITION, q.position, new Date(), q.count);
  client.sendBvlc(receiver, buffer);
  const data = await client._requestManager.add(invokeId);
  return { ack: data.buffer.subarray(data.offset, data.offset + data.length).toString('hex') };
};

function withPort(address) {
  return address.includes(':') ? address : `${address}:47808`;
}

function usage(command, text) {
  process.stderr.write(`cli.js ${command}: ${text}\n`);
  process.exit(2);
}

// IP[:PORT] as {octets, port}, or undefined when it is not one.
function ipPort(text) {
  const match = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})(?::(\d{1,5}))?$/.exec(text || '');
  if (!match) return undefined;
  const octets = match.slice(1, 5).map(Number);
  const port = match[5] === undefined ? 47808 : Number(match[5]);
  if (octets.some((o) => o > 255) || port < 1 || port > 65535) return undefined;
  return { octets, port };
}

// A whole number in 0..max written in decimal, or undefined.
function whole(text, max) {
  return /^\d{1,10}$/.test(text || '') && Number(text) <= max ? Number(text) : undefined;
}

// The WriteProperty request of Notification Class `cls`'s Recipient_List
// (no priority): the list holds the address destination `to` ({octets,
// port, pid, confirmed}), or nothing when `to` is null.
function recipientListRequest(buffer, cls, to) {
  baAsn1.encodeContextObjectId(buffer, 0, enums.ObjectType.NOTIFICATION_CLASS, cls);
  baAsn1.encodeContextEnumerated(buffer, 1, enums.PropertyIdentifier.RECIPIENT_LIST);
  baAsn1.encodeOpeningTag(buffer, 3);
  if (to) {
    // Valid days (Monday first), seven bits; the bit string's first bit
    // sits in bit 0 of the library's octets.
    baAsn1.encodeApplicationBitstring(buffer, { value: [0x7f], bitsUsed: 7 });
    baAsn1.encodeApplicationTime(buffer, new Date(2000, 0, 1, 0, 0, 0, 0));
    baAsn1.encodeApplicationTime(buffer, new Date(2000, 0, 1, 23, 59, 59, 990));
    // Recipient: address [1] {network 0, MAC: IP and port, big-endian}.
    baAsn1.encodeOpeningTag(buffer, 1);
    baAsn1.encodeApplicationUnsigned(buffer, 0);
    const mac = [...to.octets, to.port >> 8, to.port & 0xff];
    baAsn1.encodeApplicationOctetString(buffer, mac, 0, mac.length);
    baAsn1.encodeClosingTag(buffer, 1);
    baAsn1.encodeApplicationUnsigned(buffer, to.pid);
    baAsn1.encodeApplicationBoolean(buffer, to.confirmed);
    // Transitions to-offnormal, to-fault, to-normal.
    baAsn1.encodeApplicationBitstring(buffer, { value: [0x07], bitsUsed: 3 });
  }
  baAsn1.encodeClosingTag(buffer, 3);
}

// The confirmed request (invoke id `invokeId`) around it, after the BVLC
// header's room in `buffer`.
function encodeRecipient(buffer, receiver, invokeId, q) {
  baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE | enums.NpduControlBit.EXPECTING_REPLY, receiver);
  baApdu.encodeConfirmedServiceRequest(buffer, enums.PduType.CONFIRMED_REQUEST,
    enums.ConfirmedServiceChoice.WRITE_PROPERTY, enums.MaxSegmentsAccepted.SEGMENTS_0,
    enums.MaxApduLengthAccepted.OCTETS_1476, invokeId, 0, 0);
  recipientListRequest(buffer, q.cls, q.to);
}

// Through the client's transaction: resolves on the Simple-ACK, throws the
// client's error text on an Error, Reject or Abort or when none comes.
async function writeRecipient(client, receiver, q) {
  const invokeId = client._getInvokeId();
  const buffer = client._getApduBuffer(receiver);
  encodeRecipient(buffer, receiver, invokeId, q);
  client.sendBvlc(receiver, buffer);
  await client._requestManager.add(invokeId);
}

// The recipient command's request from its arguments, or a usage error.
function recipientArguments(argv) {
  const flags = new Set(['--confirmed', '--clear', '--dry-run']);
  const opts = options(argv.filter((a) => !flags.has(a)));
  const has = (flag) => argv.includes(flag);
  const [address, cls, recipient, ...extra] = opts.rest;
  const syntax = 'ADDRESS CLASS RECIPIENT [--pid N] [--confirmed] [--clear] [--dry-run]';
  if (!ipPort(address)) usage('recipient', `ADDRESS must be IP[:PORT] (port 1..65535): ${syntax}`);
  if (whole(cls, 4194302) === undefined) usage('recipient', `CLASS must be a number 0..4194302: ${syntax}`);
  const unknown = Object.keys(opts).filter((k) => !['port', 'broadcast', 'wait', 'local', 'rest', 'pid'].includes(k));
  if (extra.length || unknown.length) {
    usage('recipient', `unexpected ${[...extra, ...unknown.map((k) => `--${k}`)].join(' ')}: ${syntax}`);
  }
  const q = { rest: [address], cls: Number(cls), to: null, dryRun: has('--dry-run') };
  if (has('--clear')) return q;
  const to = ipPort(recipient);
  if (!to) usage('recipient', `RECIPIENT must be IP[:PORT] (port 1..65535): ${syntax}`);
  const pid = 'pid' in opts ? whole(opts.pid, 4294967295) : 1;
  if (pid === undefined) usage('recipient', `--pid takes a number 0..4294967295: ${syntax}`);
  q.to = { ...to, pid, confirmed: has('--confirmed') };
  return q;
}

// The datagram the recipient command sends (the client's first invoke id
// is 0), as hex.
function recipientHex(q) {
  const receiver = { address: withPort(q.rest[0]) };
  const buffer = { buffer: Buffer.alloc(1482), offset: 4 };
  encodeRecipient(buffer, receiver, 0, q);
  baBvlc.encode(buffer.buffer, enums.BvlcResultPurpose.ORIGINAL_UNICAST_NPDU, buffer.offset);
  return buffer.buffer.subarray(0, buffer.offset).toString('hex');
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
      } else if (command === 'recipient') {
        await writeRecipient(client, receiver, opts);
        print({ value: null });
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
} else if (command === 'recipient') {
  const q = recipientArguments(argv);
  if (q.dryRun) print({ hex: recipientHex(q) });
  else run(command, q);
} else if (build[command] || command === 'subscribe-cov') {
  if (opts.rest.length < 2) {
    process.stderr.write(`cli.js ${command}: ADDRESS and TYPE:INSTANCE are needed\n`);
    process.exit(2);
  }
  run(command, opts);
} else {
  process.stderr.write('usage: cli.js who-is|read|write|read-multiple|read-range|read-range-ack|subscribe-cov|recipient ...\n');
  process.exit(2);
}
