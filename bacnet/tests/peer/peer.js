// BACnet/IP peer for the protocol layer's tests, run in the peer's network
// namespace with the Node that `npm ci` installs (node_modules/.bin/node).
// Every result is one JSON line on standard output; addresses are
// "ip:port".
//
//   peer.js whois [--port P] [--broadcast IP] [--low L --high H] [--local] [--wait MS] [--probe IP:PORT]
//     One Who-Is from port P (default 47808) to IP:P (default 192.0.2.255),
//     to every network unless --local; prints {"iAm": {...}} for every I-Am
//     received within MS (default 3000) milliseconds. With --probe, a
//     confirmed request no device serves (CreateObject, invoke id 0x55)
//     goes to that device from the same socket right after the Who-Is, and
//     the command ends when its Reject comes back: that device answers in
//     order, so whatever it sent for the Who-Is came before.
//   peer.js raw [--port P] [--to IP:PORT] [--wait MS] [--until HEX] HEX...
//     Sends each HEX string as one datagram (built over dgram: requests the
//     client has no call for, and malformed ones) and prints
//     {"from": ..., "hex": ...} for every datagram received within MS, or
//     until one whose octets hold the --until HEX.
//   peer.js listen [--port P] [--wait MS] [--until HEX]
//     Prints {"t": ms since start, "from": ..., "hex": ...} for every
//     datagram received within MS, or until one whose octets hold HEX.
//   peer.js call [--port P] [--interface IP] [--to IP:PORT] [--timeout MS] JSON...
//     Runs the client's requests one after another (from address IP when
//     given), each JSON one request
//     (see `requests` below), and prints {"op": ..., "value": answer} or
//     {"op": ..., "error": the client's error text} for each. The COV
//     notifications it receives meanwhile (confirmed ones answered with a
//     Simple-ACK) are what the request {"op": "notifications", "count": N,
//     "ms": MS} answers: those received since the previous one, once N
//     (default 1; 0: at once) are there or MS milliseconds have passed.
//   peer.js whohas [--port P] [--broadcast IP] [--name N | --object T:I] [--wait MS]
//     One Who-Has to every network; prints {"iHave": {...}} for every I-Have
//     received within MS.
//   peer.js serve --device D [--port P] [--max-apdu N] [--segmentation S] [--wait MS]
//     A device D that answers a Who-Is for it with an I-Am saying it takes
//     APDUs of N octets (default 1476) and segmentation S (default 0,
//     both), prints {"notify": service, "invokeId": ..., "value": payload}
//     for every COV or event notification received within MS (segments
//     reassembled by the client; an event notification's payload also
//     holds its "eventValues", see eventValues below) and answers confirmed
//     ones with a Simple-ACK.
//   peer.js answer-whois --device D [--port P] [--wait MS]
//     Prints {"whoIs": {...}} for every Who-Is received within MS and answers
//     one whose range holds D (or that has none) with a broadcast I-Am of
//     device D.
'use strict';
const dgram = require('dgram');
const BacnetClient = require('@bacnet-js/client').default;
const enums = require('@bacnet-js/client');
const baApdu = require('@bacnet-js/client/dist/lib/apdu');
const baNpdu = require('@bacnet-js/client/dist/lib/npdu');
const services = require('@bacnet-js/client/dist/lib/services');

function options(argv) {
  const opts = { port: 47808, broadcast: '192.0.2.255', wait: 3000, local: false, rest: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--local') opts.local = true;
    else if (a.startsWith('--')) opts[a.slice(2)] = argv[++i];
    else opts.rest.push(a);
  }
  opts.port = Number(opts.port);
  opts.wait = Number(opts.wait);
  return opts;
}

function withPort(address) {
  return address.includes(':') ? address : `${address}:47808`;
}

function print(object) {
  process.stdout.write(JSON.stringify(object) + '\n');
}

function whois(opts) {
  const client = new BacnetClient({ port: opts.port, broadcastAddress: `${opts.broadcast}:${opts.port}` });
  client.on('error', (err) => {
    print({ error: err.message });
    process.exitCode = 1;
  });
  client.on('iAm', (message) => {
    const sender = message.header.sender;
    print({ iAm: { address: withPort(sender.address), forwardedFrom: sender.forwardedFrom, ...message.payload } });
  });
  client.on('listening', () => {
    const range = opts.low !== undefined ? { lowLimit: Number(opts.low), highLimit: Number(opts.high) } : {};
    if (opts.local) client.whoIs(range);
    else client.whoIs({ net: 0xffff }, range);
    if (opts.probe) {
      const [ip, port] = opts.probe.split(':');
      client._transport._server.on('message', (msg) => {
        if (msg.toString('hex') === PROBE_REJECT) {
          client.close();
          process.stdout.write('', () => process.exit());
        }
      });
      client._transport._server.send(Buffer.from(PROBE, 'hex'), Number(port), ip);
    }
    // The client keeps timers of its own running after close (its echo
    // filter of sent broadcasts): end the process when the time is up.
    setTimeout(() => {
      client.close();
      process.exit();
    }, opts.wait);
  });
}

// CreateObject with invoke id 0x55 (unicast), and its Reject
// (unrecognized-service).
const PROBE = '810a000a01040005550a';
const PROBE_REJECT = '810a00090100605509';

function socket(opts, onMessage, onReady) {
  const s = dgram.createSocket('udp4');
  s.on('error', (err) => {
    print({ error: err.message });
    process.exitCode = 1;
    s.close();
  });
  s.on('message', (msg, rinfo) => onMessage(msg, `${rinfo.address}:${rinfo.port}`));
  s.bind(opts.port, () => {
    s.setBroadcast(true);
    onReady(s);
    setTimeout(() => s.close(), opts.wait);
  });
}

function raw(opts) {
  const [ip, port] = (opts.to || '192.0.2.1:47808').split(':');
  socket(
    opts,
    (msg, from) => {
      print({ from, hex: msg.toString('hex') });
      if (opts.until && msg.toString('hex').includes(opts.until)) process.stdout.write('', () => process.exit());
    },
    (s) => {
      for (const hex of opts.rest) s.send(Buffer.from(hex, 'hex'), Number(port), ip);
    },
  );
}

function listen(opts) {
  const start = Date.now();
  socket(opts, (msg, from) => {
    const hex = msg.toString('hex');
    print({ t: Date.now() - start, from, hex });
    if (opts.until && hex.includes(opts.until)) process.exit();
  }, () => print({ listening: opts.port }));
}

// ReadRange of any list property (the client's own call reads Log_Buffer
// only), by position, through the client's encoders and transaction; a
// segmented answer is taken when `maxSegments` (the request's field) is
// given.
async function readRange(client, receiver, objectId, property, position, count, q = {}) {
  const invokeId = client._getInvokeId();
  const buffer = client._getApduBuffer(receiver);
  const segments = q.maxSegments !== undefined ? q.maxSegments : enums.MaxSegmentsAccepted.SEGMENTS_0;
  const type = enums.PduType.CONFIRMED_REQUEST |
    (segments !== enums.MaxSegmentsAccepted.SEGMENTS_0 ? enums.PduConReqBit.SEGMENTED_RESPONSE_ACCEPTED : 0);
  baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE | enums.NpduControlBit.EXPECTING_REPLY, receiver);
  baApdu.encodeConfirmedServiceRequest(buffer, type, enums.ConfirmedServiceChoice.READ_RANGE,
    segments, q.maxApdu !== undefined ? q.maxApdu : enums.MaxApduLengthAccepted.OCTETS_1476, invokeId, 0, 0);
  services.ReadRange.encode(buffer, objectId, property, enums.ASN1_ARRAY_ALL, enums.ReadRangeType.BY_POSITION,
    position, new Date(), count);
  client.sendBvlc(receiver, buffer);
  const data = await client._requestManager.add(invokeId);
  const result = services.ReadRange.decodeAcknowledge(data.buffer, data.offset, data.length);
  if (!result) throw new Error('INVALID_DECODING');
  return { ...result, rangeBuffer: result.rangeBuffer.toString('hex') };
}

// The event values [12] of an event notification, which the client leaves
// undecoded, from `offset` (just after toState): out-of-range (5)
// {exceedingValue, statusFlags, deadband, exceededLimit}, change-of-state
// (1) {newState: {choice, value}, statusFlags}, change-of-bitstring (0)
// {referencedBitString, statusFlags}; a bit string as an array of 0 and 1.
function eventValues(buffer, offset, eventType) {
  // One tag octet (tag numbers below 15), an extended length octet after
  // a length of 5.
  const tag = (at) => {
    const octet = buffer[at];
    const lvt = octet & 7;
    const context = (octet & 8) !== 0;
    if (context && lvt === 6) return { number: octet >> 4, opening: true, len: 1 };
    if (context && lvt === 7) return { number: octet >> 4, closing: true, len: 1 };
    if (lvt === 5) return { number: octet >> 4, length: buffer[at + 1], len: 2 };
    return { number: octet >> 4, length: lvt, len: 1 };
  };
  const bits = (data) => {
    const out = [];
    for (let i = 0; i < (data.length - 1) * 8 - data[0]; i++) out.push((data[1 + (i >> 3)] >> (7 - (i & 7))) & 1);
    return out;
  };
  let at = offset;
  const open = tag(at);
  if (!open.opening || open.number !== 12) return undefined;
  at += 1;
  const choice = tag(at);
  if (!choice.opening || choice.number !== eventType) return undefined;
  at += 1;
  const fields = {};
  for (let t = tag(at); !(t.closing && t.number === eventType); t = tag(at)) {
    at += t.len;
    if (t.opening) {
      const inner = tag(at);
      at += inner.len;
      fields[t.number] = { choice: inner.number, value: buffer.readUIntBE(at, inner.length) };
      at += inner.length + 1;
    } else {
      fields[t.number] = buffer.subarray(at, at + t.length);
      at += t.length;
    }
  }
  if (eventType === 5) {
    return { exceedingValue: fields[0].readFloatBE(0), statusFlags: bits(fields[1]),
      deadband: fields[2].readFloatBE(0), exceededLimit: fields[3].readFloatBE(0) };
  }
  if (eventType === 1) return { newState: fields[0], statusFlags: bits(fields[1]) };
  if (eventType === 0) return { referencedBitString: bits(fields[0]), statusFlags: bits(fields[1]) };
  return undefined;
}

// The client's decoder of event notifications, with the event values.
const eventNotifyData = services.default.eventNotify;
services.default.eventNotify = {
  decode: (buffer, offset, length) => {
    const data = eventNotifyData.decode(buffer, offset, length);
    if (!data) return data;
    // Values this decoder cannot read leave the notification as the
    // client reads it.
    try {
      data.eventValues = eventValues(buffer, offset + data.len, data.eventType);
    } catch (err) {
      data.eventValues = { error: err.message };
    }
    return data;
  },
};

function objectId([type, instance]) {
  return { type, instance };
}

// One request each: {"op": name, ...its arguments}.
const requests = {
  readProperty: (c, r, q) => c.readProperty(r, objectId(q.object), q.property, {
    ...(q.index !== undefined ? { arrayIndex: q.index } : {}),
    ...(q.maxApdu !== undefined ? { maxApdu: q.maxApdu } : {}),
    ...(q.maxSegments !== undefined ? { maxSegments: q.maxSegments } : {}),
  }),
  readPropertyMultiple: (c, r, q) => c.readPropertyMultiple(r, q.objects.map(([type, instance, properties]) => ({
    objectId: { type, instance },
    properties: properties.map((id) => ({ id, index: enums.ASN1_ARRAY_ALL })),
  })), {
    ...(q.maxApdu !== undefined ? { maxApdu: q.maxApdu } : {}),
    ...(q.maxSegments !== undefined ? { maxSegments: q.maxSegments } : {}),
  }),
  writeProperty: (c, r, q) => c.writeProperty(r, objectId(q.object), q.property, [q.value],
    q.priority !== undefined ? { priority: q.priority } : {}),
  readRange: (c, r, q) => readRange(c, r, objectId(q.object), q.property, q.position, q.count, q),
  reinitializeDevice: (c, r, q) => c.reinitializeDevice(r, q.state, { password: q.password }),
  deviceCommunicationControl: (c, r, q) => c.deviceCommunicationControl(r, q.minutes, q.state,
    { password: q.password }),
  subscribeCov: (c, r, q) => c.subscribeCov(r, objectId(q.object), q.process, !!q.cancel, !!q.confirmed,
    q.lifetime || 0),
  // Many subscriptions of one object, process identifiers from..to; the
  // answer of each (null or the error text).
  subscribeCovRange: async (c, r, q) => {
    const out = [];
    for (let p = q.from; p <= q.to; p++) {
      try {
        await c.subscribeCov(r, objectId(q.object), p, false, false, q.lifetime || 0);
        out.push(null);
      } catch (err) {
        out.push(err.message);
      }
    }
    return out;
  },
  getAlarmSummary: (c, r) => c.getAlarmSummary(r),
  // The event's time stamp is `stamp` (a date as JSON writes it, read as
  // local time like the notification it came from) moved by `shiftMs`.
  acknowledgeAlarm: (c, r, q) => c.acknowledgeAlarm(r, objectId(q.object), q.state, q.source || 'peer',
    { type: enums.TimeStamp.DATETIME, value: new Date(Date.parse(q.stamp) + (q.shiftMs || 0)) },
    { type: enums.TimeStamp.DATETIME, value: new Date() }),
  wait: (c, r, q) => new Promise((resolve) => setTimeout(resolve, q.ms)),
};

// The notifications received since the last call, once `count` are there
// or `ms` have passed.
function notifications(received, q) {
  return new Promise((resolve) => {
    const deadline = Date.now() + (q.ms || 0);
    const check = () => {
      if (received.length >= (q.count ?? 1) || Date.now() >= deadline) resolve(received.splice(0));
      else setTimeout(check, 20);
    };
    check();
  });
}

function call(opts) {
  const client = new BacnetClient({ port: opts.port, apduTimeout: Number(opts.timeout || 3000),
    ...(opts.interface ? { interface: opts.interface } : {}) });
  const receiver = { address: opts.to || '192.0.2.1:47808' };
  const received = [];
  client.on('error', (err) => print({ error: err.message }));
  client.on('covNotifyUnconfirmed', (message) => received.push({ t: Date.now(), ...message.payload }));
  client.on('covNotify', (message) => {
    received.push({ t: Date.now(), confirmed: true, ...message.payload });
    client.simpleAckResponse(message.header.sender, message.service, message.invokeId);
  });
  client.on('listening', async () => {
    for (const text of opts.rest) {
      const q = JSON.parse(text);
      try {
        const value = q.op === 'notifications' ? await notifications(received, q)
          : await requests[q.op](client, receiver, q);
        print({ op: q.op, value: value === undefined ? null : value });
      } catch (err) {
        print({ op: q.op, error: err.message });
      }
    }
    client.close();
    // A long answer may still sit in the pipe: exit once it is written.
    process.stdout.write('', () => process.exit());
  });
}

function whohas(opts) {
  const client = new BacnetClient({ port: opts.port, broadcastAddress: `${opts.broadcast}:${opts.port}` });
  client.on('iHave', (message) => {
    print({ iHave: { address: withPort(message.header.sender.address), ...message.payload } });
  });
  client.on('listening', () => {
    const buffer = client._getApduBuffer();
    baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE, { net: 0xffff }, null, 255);
    baApdu.encodeUnconfirmedServiceRequest(buffer, enums.PduType.UNCONFIRMED_REQUEST,
      enums.UnconfirmedServiceChoice.WHO_HAS);
    const [type, instance] = (opts.object || '0:0').split(':').map(Number);
    services.WhoHas.encode(buffer, -1, -1, { type, instance }, opts.name);
    client.sendBvlc(null, buffer);
    setTimeout(() => {
      client.close();
      process.exit();
    }, opts.wait);
  });
}

function answerWhois(opts) {
  const device = Number(opts.device);
  const client = new BacnetClient({ port: opts.port, broadcastAddress: `${opts.broadcast}:${opts.port}` });
  client.on('whoIs', (message) => {
    const { lowLimit, highLimit } = message.payload;
    print({ whoIs: { address: withPort(message.header.sender.address), lowLimit, highLimit } });
    if (lowLimit === undefined || (device >= lowLimit && device <= highLimit)) {
      client.iAmResponse(null, device, enums.Segmentation.NO_SEGMENTATION, 999);
    }
  });
  client.on('listening', () => {
    print({ listening: opts.port });
    setTimeout(() => {
      client.close();
      process.exit();
    }, opts.wait);
  });
}

function serve(opts) {
  const device = Number(opts.device);
  const maxApdu = Number(opts['max-apdu'] || 1476);
  const segmentation = Number(opts.segmentation || 0);
  const client = new BacnetClient({ port: opts.port, broadcastAddress: `${opts.broadcast}:${opts.port}` });
  client.on('whoIs', (message) => {
    const { lowLimit, highLimit } = message.payload;
    if (lowLimit !== undefined && (device < lowLimit || device > highLimit)) return;
    const buffer = client._getApduBuffer();
    baNpdu.encode(buffer, enums.NpduControlPriority.NORMAL_MESSAGE, null);
    baApdu.encodeUnconfirmedServiceRequest(buffer, enums.PduType.UNCONFIRMED_REQUEST,
      enums.UnconfirmedServiceChoice.I_AM);
    services.IAm.encode(buffer, device, maxApdu, segmentation, 999);
    client.sendBvlc(message.header.sender, buffer);
  });
  const notified = (name) => (message) => {
    print({ notify: name, invokeId: message.invokeId, value: message.payload });
    if (message.header.confirmedService) {
      client.simpleAckResponse(message.header.sender, message.service, message.invokeId);
    }
  };
  client.on('covNotify', notified('covNotify'));
  client.on('covNotifyUnconfirmed', notified('covNotifyUnconfirmed'));
  client.on('eventNotify', notified('eventNotify'));
  client.on('listening', () => {
    print({ listening: opts.port });
    setTimeout(() => {
      client.close();
      process.exit();
    }, opts.wait);
  });
}

// Required (cli.js) it lends its parts; run, it runs one command.
module.exports = { options, print, whois, requests };
if (require.main === module) {
  const commands = { whois, raw, listen, call, whohas, serve, 'answer-whois': answerWhois };
  const [command, ...argv] = process.argv.slice(2);
  if (!commands[command]) {
    process.stderr.write('usage: peer.js whois|raw|listen|call|whohas|serve|answer-whois [options]\n');
    process.exit(2);
  }
  commands[command](options(argv));
}
