#!/usr/bin/env python3
"""Writes configuration archives for the archive checker's and the applier's
tests into OUTDIR: made with tarfile, or from raw tar blocks where tarfile
would not write what an attacker can.

    config_archives.py OUTDIR

Each archive is OUTDIR/<case>.tgz (gzip-compressed unless the case says
otherwise). Every "refused-" case is something GNU tar would extract as more
than section files, or beyond the size and count bounds; the "accepted-"
cases are well-formed archives of section files.
"""
import gzip
import io
import os
import struct
import sys
import tarfile
import zlib

BLOCK = 512
END = bytes(2 * BLOCK)


def header(name, size=0, typ=b'0', link=b'', magic=b'ustar\x0000'):
    """One ustar header block with a valid checksum."""
    b = bytearray(BLOCK)
    b[0:len(name)] = name
    b[100:108] = b'%07o\0' % 0o644
    b[108:116] = b'%07o\0' % 0
    b[116:124] = b'%07o\0' % 0
    b[124:136] = b'%011o\0' % size
    b[136:148] = b'%011o\0' % 0
    b[156:157] = typ
    b[157:157 + len(link)] = link
    b[257:265] = magic
    b[148:156] = b' ' * 8
    b[148:156] = b'%06o\0 ' % sum(b)
    return bytes(b)


def padded(data):
    return data + bytes(-len(data) % BLOCK)


def entry(name, data, **kw):
    return header(name, len(data), **kw) + padded(data)


def pax_record(keyword, value):
    body = b' ' + keyword + b'=' + value + b'\n'
    n = len(body) + 1
    while len(str(n)) + len(body) != n:
        n += 1
    return str(n).encode() + body


def pax(records, typ=b'x', **kw):
    data = b''.join(pax_record(k, v) for k, v in records)
    return header(kw.pop('name', b'PaxHeaders/entry'), len(data), typ, **kw) + padded(data)


def tar_bytes(members, fmt=tarfile.PAX_FORMAT, **kw):
    """A tar archive (tarfile) of (TarInfo, data) pairs."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode='w', format=fmt, **kw) as tar:
        for info, data in members:
            info.size = len(data) if data is not None else 0
            tar.addfile(info, io.BytesIO(data) if data is not None else None)
    return out.getvalue()


def member(name, data=b'{}\n', typ=tarfile.REGTYPE, **attrs):
    info = tarfile.TarInfo(name)
    info.type = typ
    info.mode = 0o644
    for key, value in attrs.items():
        setattr(info, key, value)
    return info, data if typ == tarfile.REGTYPE else None


def affine_zeros(count):
    """The CRC-32 of `count` zero bytes appended to a running CRC, as a map
    (columns, constant): CRC-32 is affine in its starting value."""
    def apply(f, c):
        cols, const = f
        for i in range(32):
            if c >> i & 1:
                const ^= cols[i]
        return const

    def compose(g, f):  # g after f
        base = apply(g, 0)
        return ([apply(g, col) ^ base for col in f[0]], apply(g, f[1]))

    zero = zlib.crc32(b'\0', 0)
    one = ([zlib.crc32(b'\0', 1 << i) ^ zero for i in range(32)], zero)
    result = ([1 << i for i in range(32)], 0)
    while count:
        if count & 1:
            result = compose(one, result)
        one = compose(one, one)
        count >>= 1
    return lambda crc: apply(result, crc)


def huge_entry_gzip(name, size):
    """A gzip of one entry of `size` zero bytes (a multiple of the block
    size), a few kilobytes per gigabyte: the deflate segment of a MiB of
    zeros after a full flush is the same each time."""
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = header(name, size)
    parts = [b'\x1f\x8b\x08\x00\0\0\0\0\x00\x03', co.compress(head), co.flush(zlib.Z_FULL_FLUSH)]
    mib = 1 << 20
    segment = co.compress(bytes(mib)) + co.flush(zlib.Z_FULL_FLUSH)
    parts.append(segment * (size // mib))
    tail = bytes(size % mib) + END
    parts.append(co.compress(tail) + co.flush())
    crc = zlib.crc32(tail, affine_zeros(size - size % mib)(zlib.crc32(head)))
    parts.append(struct.pack('<II', crc, (len(head) + size + len(END)) & 0xffffffff))
    return b''.join(parts)


def polyglot():
    """A gzip stream of a harmless archive whose header's extra field holds a
    plain tar archive of a symbolic link: the file's first block is a tar
    header, so tar reads the file as it stands."""
    co = zlib.compressobj(9, zlib.DEFLATED, -15)
    harmless = entry(b'global.cfg', b'{}\n') + END
    body = co.compress(harmless) + co.flush()
    xlen = 2048
    start = b'\x1f\x8b\x08\x04' + b'\0\0\0\0' + b'\x00\x03' + struct.pack('<H', xlen)
    first = bytearray(header(b'x', 0))
    first[0:12] = start
    first[148:156] = b' ' * 8
    first[148:156] = b'%06o\0 ' % sum(first)
    hostile = bytes(first) + header(b'network.cfg', 0, b'2', b'/etc/shadow') + END
    extra = hostile[12:] + bytes(xlen - len(hostile) + 12)
    return start + extra + body + struct.pack('<II', zlib.crc32(harmless), len(harmless))


def desync():
    """A pax size of 1536 on an entry whose ustar size is 0: tar takes the
    next three blocks for its data, and what a reader of the ustar sizes
    takes for the data of users.cfg for a link and another file."""
    hidden = header(b'network.cfg', 0, b'2', b'/etc/shadow') + entry(b'extra.cfg', b'hi\n')
    carrier = header(b'users.cfg', 2 * BLOCK + len(hidden)) + bytes(2 * BLOCK) + hidden
    return pax([(b'size', b'1536')]) + header(b'global.cfg', 0) + carrier + END


def cases():
    gz = gzip.compress
    long_target = '/' + 'x' * 120
    sections = ['global.cfg', 'users.cfg', 'network.cfg', 'ldap.cfg', 'roles.cfg', 'rules.cfg', 'groups.cfg',
                'security.cfg', 'resources.cfg']
    ok = tar_bytes([member('global.cfg'), member('users.cfg', b'[]\n')], fmt=tarfile.GNU_FORMAT)
    return {
        'refused-pax-global-path':
            gz(tar_bytes([member('global.cfg')], pax_headers={'path': 'MQTT.cfg'})),
        'refused-pax-size-desync': gz(desync()),
        'refused-pax-path': gz(pax([(b'path', b'MQTT.cfg')]) + entry(b'global.cfg', b'{}\n') + END),
        'refused-pax-linkpath':
            gz(tar_bytes([member('global.cfg', pax_headers={'linkpath': '/etc/shadow'})])),
        'refused-pax-unknown-record':
            gz(tar_bytes([member('global.cfg', pax_headers={'GNU.sparse.name': 'MQTT.cfg'})])),
        'refused-gnu-long-name':
            gz(header(b'././@LongLink', 9, b'L', magic=b'ustar  \0') + padded(b'MQTT.cfg\0') +
               entry(b'global.cfg', b'{}\n') + END),
        'refused-gnu-long-link':
            gz(tar_bytes([member('network.cfg', typ=tarfile.SYMTYPE, linkname=long_target)],
                         fmt=tarfile.GNU_FORMAT)),
        'refused-symlink':
            gz(tar_bytes([member('network.cfg', typ=tarfile.SYMTYPE, linkname='/etc/shadow')])),
        'refused-hardlink':
            gz(tar_bytes([member('global.cfg'), member('network.cfg', typ=tarfile.LNKTYPE,
                                                       linkname='global.cfg')])),
        'refused-fifo': gz(tar_bytes([member('network.cfg', typ=tarfile.FIFOTYPE)])),
        'refused-device':
            gz(tar_bytes([member('users.cfg', typ=tarfile.CHRTYPE, devmajor=1, devminor=3)])),
        'refused-unknown-type': gz(entry(b'global.cfg', b'{}\n', typ=b'Q') + END),
        'refused-link-name-on-file': gz(entry(b'global.cfg', b'{}\n', link=b'/etc/shadow') + END),
        'refused-2GiB-entry': huge_entry_gzip(b'users.cfg', 2 << 30),
        'refused-20000-entries': gz(entry(b'global.cfg', b'') * 20000 + END),
        'refused-over-entry-bound': gz(tar_bytes([member('rules.cfg', bytes((1 << 20) + BLOCK))])),
        'refused-over-total':
            gz(tar_bytes([member(name, bytes(1 << 20)) for name in sections])),
        'refused-cut-trailer': gz(ok)[:-4],
        'refused-no-end-blocks': entry(b'global.cfg', b'{}\n'),
        'refused-polyglot': polyglot(),
        # plain, but begins with bzip2's magic number and no ustar magic:
        # tar runs bzip2 on it
        'refused-other-magic':
            pax([(b'comment', b'x')], name=b'BZh91AY&SY', magic=bytes(8)) + entry(b'global.cfg', b'{}\n') + END,
        'accepted-python-pax': gz(tar_bytes([member('global.cfg'), member('users.cfg', b'[]\n')])),
        'accepted-python-gnu': ok,
        'accepted-owner-and-mode':
            gz(tar_bytes([member('hostname.cfg', b'{"HostName": "pdu-5"}', uid=1234, gid=1234,
                                 mode=0o6777)])),
        'accepted-global-comment':
            gz(tar_bytes([member('global.cfg')], pax_headers={'comment': 'made elsewhere'})),
        'accepted-entry-at-bound': gz(tar_bytes([member('rules.cfg', bytes(1 << 20))])),
    }


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in cases().items():
        with open(os.path.join(out, name + '.tgz'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
