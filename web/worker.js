// The page's worker: runs the core (the module above) on files the page hands it, reading them
// in pieces where they lie (WORKERFS) and handing the page back in parts as it is written.
'use strict';

const korvane = KorvaneModule();
const kPartBytes = 8 << 20;    // parts gathered into one blob at a time
const kBlockBytes = 16 << 20;  // the input read at a time
// The module's errno values (WASI's numbering).
const kEIO = 29;
const kESPIPE = 70;

let device = null;  // the page being written: its parts and blobs
let progress = null;
let block = null;   // the input's bytes read last: {file, at, bytes}
let pressure = null; // see the read below

function setUp(M) {
  const FS = M.FS;
  FS.mkdir('/in');
  FS.mkdir('/out');
  FS.mkdir('/paste');
  // The page goes to a device whose bytes become blobs as they come, so that no copy of the
  // whole page stays in the worker's memory.
  const id = FS.makedev(64, 0);
  FS.registerDevice(id, {
    open() {},
    close() {},
    read() { return 0; },
    llseek(stream, offset, whence) {
      if (offset !== 0) throw new FS.ErrnoError(kESPIPE);  // a page is written from its start
      return 0;
    },
    write(stream, buffer, offset, length) {
      device.parts.push(buffer.slice(offset, offset + length));
      device.held += length;
      device.bytes += length;
      if (device.held >= kPartBytes) {
        device.blobs.push(new Blob(device.parts));
        device.parts = [];
        device.held = 0;
      }
      return length;
    },
  });
  FS.mkdev('/out/page', id);
  // The input is read through a block of its own: the browser's synchronous reader costs
  // as much per call as per megabyte, so the core's 1 MB reads are served from 16 MB blocks.
  // A file that cannot be read (changed or gone since it was chosen) is a read error, which
  // the core reports as its own.
  M.WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    const file = stream.node.contents;
    if (position >= file.size) return 0;
    const b = block;
    if (!(b && b.file === file && position >= b.at && position + length <= b.at + b.bytes.length)) {
      const end = Math.min(file.size, position + Math.max(length, kBlockBytes));
      try {
        block = { file, at: position, bytes: new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(position, end))) };
        // The engine frees a read's buffer (memory outside its heap) in a collection that
        // only its own heap's growth starts while the worker never returns to its event loop:
        // without this the tab grew by the bytes read (1.5 GB for a 1 GB file), with it by
        // less than 100 MB. An 8 MB array of the young heap per block has a collection made
        // every few blocks.
        pressure = new Array(1 << 20).fill(0);
      } catch (e) {
        block = null;
        throw new FS.ErrnoError(kEIO);
      }
    }
    const from = position - block.at;
    const n = Math.min(length, block.bytes.length - from);
    buffer.set(block.bytes.subarray(from, from + n), offset);
    if (progress) progress(position + n);
    return n;
  };
  return M;
}

const ready = korvane.then(setUp);

function withString(M, text, use) {
  const size = M.lengthBytesUTF8(text) + 1;
  const at = M._malloc(size);
  M.stringToUTF8(text, at, size);
  try { return use(at); } finally { M._free(at); }
}

function setOptions(M, options) {
  M._kv_reset();
  for (const [key, value] of options) {
    const refused = withString(M, key, (k) => withString(M, value, (v) => M._kv_set(k, v)));
    if (refused) throw new Error('option ' + key + ' ' + value);
  }
}

// One input: {file} or {paste: text}; options as the converter's [option, value] pairs.
function convert(M, job) {
  const FS = M.FS;
  device = { parts: [], blobs: [], held: 0, bytes: 0 };
  let name = '-';
  let lastPost = 0;
  let pass = 0;
  let lastAt = -1;
  const size = job.file ? job.file.size : 0;
  progress = (at) => {
    if (at <= lastAt) pass += 1;  // a new pass starts from the first byte
    lastAt = at;
    const now = Date.now();
    if (now - lastPost < 100) return;
    lastPost = now;
    postMessage({ type: 'progress', id: job.id, at, size, pass });
  };
  try {
    if (job.file) {
      FS.mount(M.WORKERFS, { files: [job.file] }, '/in');
      FS.chdir('/in');
      name = job.file.name;
    } else {
      FS.chdir('/paste');
      const units = job.paste.length;
      const at = M._malloc(units * 2 + 2);
      for (let i = 0; i < units; i++) M.HEAPU16[(at >> 1) + i] = job.paste.charCodeAt(i);
      const err = withString(M, '/paste/clip.txt', (p) => M._kv_paste(at, units, p));
      M._free(at);
      if (err) throw new Error('paste ' + err);
      withString(M, '/paste/clip.txt', (p) => M._kv_stdin(p));
    }
    setOptions(M, job.options);
    const failure = withString(M, name, (n) => withString(M, '/out/page', (o) => M._kv_convert(n, o)));
    const message = M.UTF8ToString(M._kv_message());
    const blobs = device.blobs.concat(device.parts.length ? [new Blob(device.parts)] : []);
    const page = failure === 0 ? new Blob(blobs, { type: 'text/html' }) : null;
    const css = failure === 0 && job.stylesheet ? M.UTF8ToString(M._kv_stylesheet()) : '';
    postMessage({ type: 'done', id: job.id, failure, message, page, css, bytes: device.bytes });
  } finally {
    device = null;
    progress = null;
    block = null;
    FS.chdir('/');
    if (job.file) FS.unmount('/in');
  }
}

// The charset a file is read in under the converter's --charset detect.
function detect(M, job) {
  M.FS.mount(M.WORKERFS, { files: [job.file] }, '/in');
  M.FS.chdir('/in');
  try {
    const charset = withString(M, job.file.name, (n) => M.UTF8ToString(M._kv_detect(n)));
    postMessage({ type: 'detected', id: job.id, charset, message: M.UTF8ToString(M._kv_message()) });
  } finally {
    block = null;
    M.FS.chdir('/');
    M.FS.unmount('/in');
  }
}

// The classic page's Shift_JIS bytes as the code view's text, and back (every byte kept).
function decode(M, job) {
  const bytes = new Uint8Array(job.bytes);
  const at = M._malloc(bytes.length + 1);
  M.HEAPU8.set(bytes, at);
  const unitsAt = M._malloc(4);
  const out = M._kv_decode(at, bytes.length, unitsAt);
  const units = M.HEAP32[unitsAt >> 2];
  let text = '';
  for (let i = 0; i < units; i += 8192) {
    text += String.fromCharCode.apply(null, M.HEAPU16.subarray((out >> 1) + i, (out >> 1) + Math.min(units, i + 8192)));
  }
  M._kv_free(out);
  M._free(unitsAt);
  M._free(at);
  postMessage({ type: 'decoded', id: job.id, text });
}

function encode(M, job) {
  const units = job.text.length;
  const at = M._malloc(units * 2 + 2);
  for (let i = 0; i < units; i++) M.HEAPU16[(at >> 1) + i] = job.text.charCodeAt(i);
  const sizeAt = M._malloc(4);
  const out = M._kv_encode(at, units, sizeAt);
  const size = M.HEAP32[sizeAt >> 2];
  const bytes = M.HEAPU8.slice(out, out + size);
  M._kv_free(out);
  M._free(sizeAt);
  M._free(at);
  postMessage({ type: 'encoded', id: job.id, bytes }, [bytes.buffer]);
}

onmessage = async (event) => {
  const job = event.data;
  let M;
  try {
    M = await ready;
  } catch (e) {
    postMessage({ type: 'broken', id: job.id, error: String(e) });
    return;
  }
  try {
    if (job.type === 'convert') convert(M, job);
    else if (job.type === 'detect') detect(M, job);
    else if (job.type === 'decode') decode(M, job);
    else if (job.type === 'encode') encode(M, job);
  } catch (e) {
    postMessage({ type: 'broken', id: job.id, error: String(e && e.stack || e) });
  }
};
ready.then(() => postMessage({ type: 'ready' }), (e) => postMessage({ type: 'broken', error: String(e) }));
