// A stored (uncompressed) ZIP of blobs, made without a copy of their bytes: each entry's CRC-32
// is counted over its blob a piece at a time, and the archive is a blob of the headers and the
// entries' own blobs. Names are UTF-8 (flag bit 11). No ZIP64: up to 4 GB in all.
'use strict';

const kvCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function kvCrc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (let i = 0; i < bytes.length; i++) c = kvCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return ~c >>> 0;
}

async function kvBlobCrc32(blob) {
  let crc = 0;
  const step = 4 << 20;
  for (let at = 0; at < blob.size; at += step) {
    crc = kvCrc32(new Uint8Array(await blob.slice(at, at + step).arrayBuffer()), crc);
  }
  return crc;
}

// entries: [{name, blob}] -> a Blob of type application/zip; throws past 4 GB.
async function kvMakeZip(entries, when = new Date()) {
  const time = (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1);
  const date = ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate();
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const crc = await kvBlobCrc32(entry.blob);
    const size = entry.blob.size;
    if (offset + size + 30 + name.length > 0xFFFFFFFF) throw new RangeError('zip over 4 GB');
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034B50, true);
    local.setUint16(4, 10, true);       // version needed: 1.0 (stored)
    local.setUint16(6, 0x0800, true);   // UTF-8 names
    local.setUint16(8, 0, true);        // stored
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, size, true);
    local.setUint32(22, size, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    parts.push(local.buffer, name, entry.blob);
    const head = new DataView(new ArrayBuffer(46));
    head.setUint32(0, 0x02014B50, true);
    head.setUint16(4, 0x031E, true);    // made by: Unix, 3.0
    head.setUint16(6, 10, true);
    head.setUint16(8, 0x0800, true);
    head.setUint16(10, 0, true);
    head.setUint16(12, time, true);
    head.setUint16(14, date, true);
    head.setUint32(16, crc, true);
    head.setUint32(20, size, true);
    head.setUint32(24, size, true);
    head.setUint16(28, name.length, true);
    head.setUint32(38, 0o100644 << 16, true);  // a regular file, rw-r--r--
    head.setUint32(42, offset, true);
    central.push(head.buffer, name);
    offset += 30 + name.length + size;
  }
  const centralSize = central.reduce((n, part) => n + part.byteLength, 0);
  if (offset + centralSize > 0xFFFFFFFF) throw new RangeError('zip over 4 GB');
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054B50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  return new Blob(parts.concat(central, [end.buffer]), { type: 'application/zip' });
}
