// A BACnet/IP client for a person at a shell (run it in the peer's
// namespace of sim/bacnet_ns.sh with node_modules/.bin/node), on the test
// peer's library and requests (peer.js). Every answer is one JSON line.
//
//   cli.js who-is [--broadcast IP] [--wait MS]
//   cli.js read ADDRESS TYPE:INSTANCE PROPERTY [INDEX]
//   cli.js write ADDRESS TYPE:INSTANCE PROPERTY TAG VALUE [PRIORITY]
//   cli.js read-multiple ADDRESS TYPE:INSTANCE PROPERTY...
//   cli.js read-range ADDRESS TYPE:INSTANCE PROPERTY POSITION COUNT
//   cli.js read-range-ack ADDRESS TYPE:INSTANCE PROPERTY REFERENCE COUNT [--by position|sequence|time]
//   cli.js subscribe-cov ADDRESS TYPE:INSTANCE [LIFETIME] [--wait MS]
//   cli.js recipient ADDRESS CLASS RECIPIENT [--pid N] [--confirmed] [--clear] [--dry-run]
//   cli.js calendar ADDRESS CALENDAR [ENTRY...] [--dry-run]
//   cli.js schedule-refs ADDRESS SCHEDULE [TYPE:INSTANCE:PROPERTY[@DEVICE]...] [--dry-run]
//   cli.js schedule-day ADDRESS SCHEDULE DAY [TIME=VALUE...] [--week] [--dry-run]
//   cli.js schedule-default ADDRESS SCHEDULE VALUE [--dry-run]
//   cli.js schedule-exception ADDRESS SCHEDULE PERIOD PRIORITY [TIME=VALUE...] [--index N] [--dry-run]
//   cli.js schedule-exception ADDRESS SCHEDULE --count N [--dry-run]
//   cli.js trend-source ADDRESS LOG TYPE:INSTANCE:PROPERTY[@DEVICE] [--dry-run]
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
//
// calendar writes the Date_List of Calendar CALENDAR: the ENTRYs in order,
// none for an empty list. An ENTRY is a date YYYY-MM-DD, a date range
// YYYY-MM-DD..YYYY-MM-DD (both ends included) or a week-n-day M,W,D (month
// 1-12, 13 odd, 14 even; week of month 1-5 days 1-7 ... 29-31, 6 the last
// 7 days, 7-9 the weeks before; day of week 1 Monday - 7 Sunday; 255 any).
// A * in a date stands for any year, month or day. The numbers of a
// week-n-day are sent as octets as given, so M,W,D,X sends four. --dry-run
// prints the datagram as {"hex": ...} and sends nothing.
//
// The schedule-* commands write a property of Schedule SCHEDULE:
// schedule-refs its List_Of_Object_Property_References (none: an empty
// list), each reference an object's property, on device DEVICE when given
// (4:1:85@1234: Present_Value of binary output 1 of device 1234);
// schedule-day the list of weekday DAY (1 Monday - 7 Sunday) of its
// Weekly_Schedule, or with --week the whole week with the other six days
// empty; schedule-default its Schedule_Default; schedule-exception its
// Exception_Schedule as one special event (with --index N the N-th event in
// place; --count N sets the number of events). TIME is HH:MM[:SS[.hh]];
// VALUE is null or TAG:VALUE with TAG 1 Boolean, 2 Unsigned, 3 Signed,
// 4 Real or 9 Enumerated (9:1). PERIOD is calendar:N for Calendar N or a
// calendar entry as for calendar; PRIORITY is the event's priority (1 the
// highest). --dry-run prints the datagram as {"hex": ...} and sends
// nothing.
//
// trend-source writes the Log_Device_Object_Property of Trend Log LOG: the
// property it logs, as for schedule-refs (0:1:85: Present_Value of analog
// input 1). --dry-run prints the datagram as {"hex": ...}.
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

// read-range-ack: ReadRange answered with the ACK's own octets from its
// object identifier on ({"ack": hex}). The client finds the end of the
// items by their first octet that looks like a closing tag 5, which
// event-log records may hold; the caller decodes the ACK itself. The
// REFERENCE is a position (the default), a sequence number (--by sequence)
// or a time (--by time: "now", or a date and time Date.parse reads, taken
// as the local time of this machine).
const kRangeTypes = { position: enums.ReadRangeType.BY_POSITION, sequence: enums.ReadRangeType.BY_SEQUENCE_NUMBER,
  time: enums.ReadRangeType.BY_TIME_REFERENCE_TIME_COUNT };
build['read-range-ack'] = ([, obj, property, reference, count], opts = {}) => {
  const by = opts.by || 'position';
  if (!(by in kRangeTypes)) usage('read-range-ack', `--by takes position, sequence or time: ${by}`);
  const time = by === 'time' ? (reference === 'now' ? new Date() : new Date(Date.parse(reference))) : new Date();
  if (Number.isNaN(time.getTime())) usage('read-range-ack', `no time: ${reference}`);
  return { op: 'readRangeAck', object: object(obj), property: Number(property), rangeType: kRangeTypes[by],
    position: by === 'time' ? 0 : Number(reference), time: time.toISOString(), count: Number(count) };
};
requests.readRangeAck = async (client, receiver, q) => {
  const invokeId = client._getInvokeId();
  const buffer = client._getApduBuffer(receiver);
  baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE | enums.NpduControlBit.EXPECTING_REPLY, receiver);
  baApdu.encodeConfirmedServiceRequest(buffer, enums.PduType.CONFIRMED_REQUEST, enums.ConfirmedServiceChoice.READ_RANGE,
    enums.MaxSegmentsAccepted.SEGMENTS_0, enums.MaxApduLengthAccepted.OCTETS_1476, invokeId, 0, 0);
  const [type, instance] = q.object;
  services.ReadRange.encode(buffer, { type, instance }, q.property, enums.ASN1_ARRAY_ALL,
    q.rangeType ?? enums.ReadRangeType.BY_POSITION, q.position, new Date(q.time ?? Date.now()), q.count);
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


// The octets of a BACnet Date from YYYY-MM-DD (* for any field), or
// undefined when it is not one.
function dateOctets(text) {
  const match = /^(\d{4}|\*)-(\d{1,2}|\*)-(\d{1,2}|\*)$/.exec(text || '');
  if (!match) return undefined;
  const [year, month, day] = match.slice(1, 4).map((f) => (f === '*' ? undefined : Number(f)));
  if (year !== undefined && (year < 1900 || year > 2154)) return undefined;
  if (month !== undefined && (month < 1 || month > 12)) return undefined;
  if (day !== undefined && (day < 1 || day > 31)) return undefined;
  let weekday = 255;
  if (year !== undefined && month !== undefined && day !== undefined) {
    const date = new Date(Date.UTC(year, month - 1, day));
    if (date.getUTCDate() !== day) return undefined;
    weekday = ((date.getUTCDay() + 6) % 7) + 1;
  }
  return [year === undefined ? 255 : year - 1900, month ?? 255, day ?? 255, weekday];
}

// The octets of one BACnetCalendarEntry, or undefined.
function calendarEntryOctets(text) {
  if (/^\d+(,\d+)*$/.test(text)) {
    const octets = text.split(',').map(Number);
    if (octets.some((o) => o > 255) || octets.length > 253) return undefined;
    // Context tag 2, Octet String.
    const header = octets.length <= 4 ? [0x28 | octets.length] : [0x2d, octets.length];
    return [...header, ...octets];
  }
  const range = text.split('..');
  if (range.length === 2) {
    const [from, to] = range.map(dateOctets);
    return from && to ? [0x1e, 0xa4, ...from, 0xa4, ...to, 0x1f] : undefined;
  }
  const date = dateOctets(text);
  return date ? [0x0c, ...date] : undefined;
}

// The calendar command's request from its arguments, or a usage error.
function calendarArguments(argv) {
  const syntax = 'ADDRESS CALENDAR [ENTRY...] [--dry-run]';
  const [address, calendar, ...entries] = argv.filter((a) => a !== '--dry-run');
  if (!ipPort(address)) usage('calendar', `ADDRESS must be IP[:PORT] (port 1..65535): ${syntax}`);
  if (whole(calendar, 4194302) === undefined) usage('calendar', `CALENDAR must be a number 0..4194302: ${syntax}`);
  const octets = [];
  for (const entry of entries) {
    const encoded = calendarEntryOctets(entry);
    if (!encoded) usage('calendar', `${entry} is no YYYY-MM-DD, YYYY-MM-DD..YYYY-MM-DD or M,W,D: ${syntax}`);
    octets.push(...encoded);
  }
  return { rest: [address], type: enums.ObjectType.CALENDAR, instance: Number(calendar),
    property: enums.PropertyIdentifier.DATE_LIST, octets, dryRun: argv.includes('--dry-run') };
}

// The confirmed WriteProperty that writes `q.octets` (the value's own
// encoding) to property `q.property` (at array index `q.index` when given)
// of object `q.type`:`q.instance`, after the BVLC header's room in `buffer`.
function encodeWrite(buffer, receiver, invokeId, q) {
  baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE | enums.NpduControlBit.EXPECTING_REPLY, receiver);
  baApdu.encodeConfirmedServiceRequest(buffer, enums.PduType.CONFIRMED_REQUEST,
    enums.ConfirmedServiceChoice.WRITE_PROPERTY, enums.MaxSegmentsAccepted.SEGMENTS_0,
    enums.MaxApduLengthAccepted.OCTETS_1476, invokeId, 0, 0);
  baAsn1.encodeContextObjectId(buffer, 0, q.type, q.instance);
  baAsn1.encodeContextEnumerated(buffer, 1, q.property);
  if (q.index !== undefined) baAsn1.encodeContextUnsigned(buffer, 2, q.index);
  baAsn1.encodeOpeningTag(buffer, 3);
  for (const octet of q.octets) buffer.buffer[buffer.offset++] = octet;
  baAsn1.encodeClosingTag(buffer, 3);
}

// The request that `encode` builds from `q`, through the client's
// transaction: resolves on the Simple-ACK, throws the client's error text
// on an Error, Reject or Abort or when none comes.
async function sendEncoded(client, receiver, encode, q) {
  const invokeId = client._getInvokeId();
  const buffer = client._getApduBuffer(receiver);
  encode(buffer, receiver, invokeId, q);
  client.sendBvlc(receiver, buffer);
  await client._requestManager.add(invokeId);
}

// The datagram that `encode` builds from `q` (the client's first invoke id
// is 0), as hex.
function encodedHex(encode, q) {
  const receiver = { address: withPort(q.rest[0]) };
  const buffer = { buffer: Buffer.alloc(1482), offset: 4 };
  encode(buffer, receiver, 0, q);
  baBvlc.encode(buffer.buffer, enums.BvlcResultPurpose.ORIGINAL_UNICAST_NPDU, buffer.offset);
  return buffer.buffer.subarray(0, buffer.offset).toString('hex');
}

// ---------------------------------------------------------------------------
// The schedule-* commands.

// An unsigned number's content octets, big-endian, as few as hold it.
function unsignedOctets(n) {
  const out = [];
  do {
    out.unshift(n % 256);
    n = Math.floor(n / 256);
  } while (n > 0);
  return out;
}

// A primitive tag header: `number` (0-14), context or application.
function tagOctets(number, context, length) {
  const first = (number << 4) | (context ? 0x08 : 0);
  return length <= 4 ? [first | length] : [first | 5, length];
}

// An application value from null or TAG:VALUE, or undefined.
function valueOctets(text) {
  if (text === 'null') return [0x00];
  const match = /^(\d):(.+)$/.exec(text || '');
  if (!match) return undefined;
  const [tag, v] = [Number(match[1]), match[2]];
  if (tag === 1 && (v === 'true' || v === 'false')) return [0x10 | (v === 'true' ? 1 : 0)];
  if ((tag === 2 || tag === 9) && whole(v, 4294967295) !== undefined) {
    const content = unsignedOctets(Number(v));
    return [...tagOctets(tag, false, content.length), ...content];
  }
  if (tag === 3 && /^-?\d{1,10}$/.test(v) && Number(v) >= -2147483648 && Number(v) <= 2147483647) {
    const buf = Buffer.alloc(4);
    buf.writeInt32BE(Number(v));
    let content = [...buf];
    while (content.length > 1 && ((content[0] === 0 && content[1] < 0x80) || (content[0] === 0xff && content[1] >= 0x80))) {
      content = content.slice(1);
    }
    return [...tagOctets(3, false, content.length), ...content];
  }
  if (tag === 4 && v.trim() !== '' && Number.isFinite(Number(v))) {
    const buf = Buffer.alloc(4);
    buf.writeFloatBE(Number(v));
    return [0x44, ...buf];
  }
  return undefined;
}

// One time-value from TIME=VALUE (an application Time and a value), or
// undefined.
function timeValueOctets(text) {
  const [time, value] = (text || '').split('=');
  const match = /^(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{2}))?)?$/.exec(time || '');
  const encoded = valueOctets(value);
  if (!match || !encoded) return undefined;
  const [h, m, sec, hundredths] = [match[1], match[2], match[3] || '0', match[4] || '0'].map(Number);
  if (h > 23 || m > 59 || sec > 59) return undefined;
  return [0xb4, h, m, sec, hundredths, ...encoded];
}

function timeValuesOctets(command, texts, syntax) {
  const out = [];
  for (const text of texts) {
    const encoded = timeValueOctets(text);
    if (!encoded) usage(command, `${text} is no HH:MM[:SS[.hh]]=VALUE (VALUE null or TAG:VALUE): ${syntax}`);
    out.push(...encoded);
  }
  return out;
}

// A BACnetDeviceObjectPropertyReference from TYPE:INSTANCE:PROPERTY[@DEVICE].
function referenceOctets(text) {
  const match = /^(\d{1,4}):(\d{1,7}):(\d{1,10})(?:@(\d{1,7}))?$/.exec(text || '');
  if (!match) return undefined;
  const [type, instance, property] = match.slice(1, 4).map(Number);
  if (type > 1023 || instance > 4194303 || property > 4294967295) return undefined;
  const id = (t, i) => [3, 2, 1, 0].map((k) => Math.floor((t * 4194304 + i) / 256 ** k) % 256);
  const prop = unsignedOctets(property);
  const out = [0x0c, ...id(type, instance), ...tagOctets(1, true, prop.length), ...prop];
  if (match[4] !== undefined) {
    const device = Number(match[4]);
    if (device > 4194303) return undefined;
    out.push(0x3c, ...id(8, device));
  }
  return out;
}

// The arguments of a schedule-* command: {rest: [address], schedule,
// property, index, octets, dryRun}, or a usage error.
function scheduleArguments(command, argv) {
  const flags = new Set(['--dry-run', '--week']);
  const has = (flag) => argv.includes(flag);
  const opts = options(argv.filter((a) => !flags.has(a)));
  const [address, schedule, ...args] = opts.rest;
  const syntaxes = {
    'schedule-refs': 'ADDRESS SCHEDULE [TYPE:INSTANCE:PROPERTY[@DEVICE]...] [--dry-run]',
    'schedule-day': 'ADDRESS SCHEDULE DAY [TIME=VALUE...] [--week] [--dry-run]',
    'schedule-default': 'ADDRESS SCHEDULE VALUE [--dry-run]',
    'schedule-exception': 'ADDRESS SCHEDULE PERIOD PRIORITY [TIME=VALUE...] [--index N] | --count N [--dry-run]',
  };
  const syntax = syntaxes[command];
  if (!ipPort(address)) usage(command, `ADDRESS must be IP[:PORT] (port 1..65535): ${syntax}`);
  if (whole(schedule, 4194302) === undefined) usage(command, `SCHEDULE must be a number 0..4194302: ${syntax}`);
  const allowed = { 'schedule-exception': ['index', 'count'] }[command] || [];
  const unknown = Object.keys(opts).filter((k) => !['port', 'broadcast', 'wait', 'local', 'rest', ...allowed].includes(k));
  if (unknown.length) usage(command, `unexpected ${unknown.map((k) => `--${k}`).join(' ')}: ${syntax}`);
  const q = { rest: [address], type: enums.ObjectType.SCHEDULE, instance: Number(schedule), index: undefined, octets: [],
    dryRun: has('--dry-run') };
  if (command === 'schedule-refs') {
    q.property = enums.PropertyIdentifier.LIST_OF_OBJECT_PROPERTY_REFERENCES;
    for (const text of args) {
      const encoded = referenceOctets(text);
      if (!encoded) usage(command, `${text} is no TYPE:INSTANCE:PROPERTY[@DEVICE]: ${syntax}`);
      q.octets.push(...encoded);
    }
  } else if (command === 'schedule-day') {
    q.property = enums.PropertyIdentifier.WEEKLY_SCHEDULE;
    const [day, ...entries] = args;
    if (whole(day, 7) === undefined || Number(day) < 1) usage(command, `DAY must be 1 (Monday) .. 7 (Sunday): ${syntax}`);
    const list = [0x0e, ...timeValuesOctets(command, entries, syntax), 0x0f];
    if (has('--week')) {
      for (let d = 1; d <= 7; d++) q.octets.push(...(d === Number(day) ? list : [0x0e, 0x0f]));
    } else {
      q.index = Number(day);
      q.octets = list;
    }
  } else if (command === 'schedule-default') {
    q.property = enums.PropertyIdentifier.SCHEDULE_DEFAULT;
    const encoded = args.length === 1 ? valueOctets(args[0]) : undefined;
    if (!encoded) usage(command, `VALUE must be null or TAG:VALUE: ${syntax}`);
    q.octets = encoded;
  } else {
    q.property = enums.PropertyIdentifier.EXCEPTION_SCHEDULE;
    if ('count' in opts) {
      const count = whole(opts.count, 4294967295);
      if (count === undefined || args.length || 'index' in opts) usage(command, `--count takes a number alone: ${syntax}`);
      q.index = 0;
      q.octets = valueOctets(`2:${count}`);
      return q;
    }
    const [period, priority, ...entries] = args;
    const calendar = /^calendar:(\d{1,7})$/.exec(period || '');
    let periodOctets;
    if (calendar && Number(calendar[1]) <= 4194303) {
      const id = Number(calendar[1]) + 6 * 4194304;
      periodOctets = [0x1c, ...[3, 2, 1, 0].map((k) => Math.floor(id / 256 ** k) % 256)];
    } else {
      const entry = calendarEntryOctets(period || '');
      if (entry) periodOctets = [0x0e, ...entry, 0x0f];
    }
    if (!periodOctets) usage(command, `PERIOD must be calendar:N or a calendar entry: ${syntax}`);
    if (whole(priority, 255) === undefined) usage(command, `PRIORITY must be a number 0..255: ${syntax}`);
    const prio = unsignedOctets(Number(priority));
    q.octets = [...periodOctets, 0x2e, ...timeValuesOctets(command, entries, syntax), 0x2f,
      ...tagOctets(3, true, prio.length), ...prio];
    if ('index' in opts) {
      if (whole(opts.index, 4294967294) === undefined) usage(command, `--index takes a number: ${syntax}`);
      q.index = Number(opts.index);
    }
  }
  return q;
}

// trend-source's arguments: the Log_Device_Object_Property of Trend Log
// LOG, or a usage error.
function trendSourceArguments(argv) {
  const opts = options(argv.filter((a) => a !== '--dry-run'));
  const [address, log, reference, ...extra] = opts.rest;
  const syntax = 'ADDRESS LOG TYPE:INSTANCE:PROPERTY[@DEVICE] [--dry-run]';
  if (!ipPort(address)) usage('trend-source', `ADDRESS must be IP[:PORT] (port 1..65535): ${syntax}`);
  if (whole(log, 4194302) === undefined) usage('trend-source', `LOG must be a number 0..4194302: ${syntax}`);
  const octets = referenceOctets(reference);
  if (!octets || extra.length) usage('trend-source', `${reference} is no TYPE:INSTANCE:PROPERTY[@DEVICE]: ${syntax}`);
  return { rest: [address], type: enums.ObjectType.TREND_LOG, instance: Number(log),
    property: enums.PropertyIdentifier.LOG_DEVICE_OBJECT_PROPERTY, octets, dryRun: argv.includes('--dry-run') };
}

function run(command, opts) {
  const [address, obj, lifetime] = opts.rest;
  const receiver = { address: withPort(address) };
  // The client's wait for an answer: long enough for a loaded machine (a
  // log read asks the controller once per entry).
  const client = new BacnetClient({ port: 47809, apduTimeout: 15000 });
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
        await sendEncoded(client, receiver, encodeRecipient, opts);
        print({ value: null });
      } else if (opts.octets) {
        await sendEncoded(client, receiver, encodeWrite, opts);
        print({ value: null });
      } else {
        const q = build[command](opts.rest, opts);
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
  if (q.dryRun) print({ hex: encodedHex(encodeRecipient, q) });
  else run(command, q);
} else if (['calendar', 'schedule-refs', 'schedule-day', 'schedule-default', 'schedule-exception', 'trend-source']
  .includes(command)) {
  const q = command === 'calendar' ? calendarArguments(argv)
    : command === 'trend-source' ? trendSourceArguments(argv) : scheduleArguments(command, argv);
  if (q.dryRun) print({ hex: encodedHex(encodeWrite, q) });
  else run(command, q);
} else if (build[command] || command === 'subscribe-cov') {
  if (opts.rest.length < 2) {
    process.stderr.write(`cli.js ${command}: ADDRESS and TYPE:INSTANCE are needed\n`);
    process.exit(2);
  }
  run(command, opts);
} else {
  process.stderr.write('usage: cli.js who-is|read|write|read-multiple|read-range|read-range-ack|subscribe-cov|recipient|calendar|' +
    'schedule-refs|schedule-day|schedule-default|schedule-exception|trend-source ...\n');
  process.exit(2);
}
