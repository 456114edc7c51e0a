'use strict';
// A WASI (preview1) host for elapsed.wasm, just large enough for it: the
// arguments, the writes to standard output and standard error, and the exit
// status. Kept by hand because Node's own node:wasi (uvwasi) loses the line
// where standard output is a full non-blocking pipe: measured on Node 20.20,
// a host of 15 lines on it exited 1 having written nothing, where this one
// waits for the reader and exits 0 with the line; both start in 115 ms, and
// node:wasi's ExperimentalWarning on standard error could be silenced.
//
//   node wasi.js PROGRAM.wasm [ARGUMENT...]
//
// runs PROGRAM with the ARGUMENTs, as Node has decoded them, and exits with
// its status; require('./wasi.js').run(PROGRAM, ARGUMENTS) returns it. The
// web page runs the same file in a browser, where start(MODULE, ARGUMENTS,
// STREAMS) runs a compiled module with streams of the page's own.
(function(exports) {

// WASI's error numbers, and those of the errors a write may meet.
const SUCCESS = 0;
const EAGAIN = 6;
const EBADF = 8;
const ENOSYS = 52;
const ESPIPE = 70;
const WRITE_ERRORS = {
  EACCES: 2, EAGAIN, EBADF, EDQUOT: 19, EFBIG: 22, EINTR: 27, EINVAL: 28,
  EIO: 29, ENOSPC: 51, EPERM: 63, EPIPE: 64,
};
const IO_ERROR = 29;
// WASI's clock of the time of day.
const REALTIME = 0;
// WASI's file types, as fd_fdstat_get gives them.
const CHARACTER_DEVICE = 2;
const REGULAR_FILE = 4;
const SOCKET_STREAM = 6;
const STANDARD_STREAMS = 3;

// proc_exit unwinds the module's stack with this.
class Exit {
  constructor(status) {
    this.status = status;
  }
}

// Waits a millisecond, for a write to a pipe that is full.
function pause() {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1);
}

// This process's standard streams and clocks, as start() asks for them.
function nodeStreams() {
  const fs = require('fs');
  return {
    // Writes all of `bytes` to `fd`; returns WASI's error number and how
    // many bytes went out.
    write(fd, bytes) {
      let written = 0;
      while (written < bytes.length) {
        try {
          written += fs.writeSync(fd, bytes, written, bytes.length - written);
        } catch (error) {
          if (error.code === 'EAGAIN') {
            pause();
            continue;
          }
          return [WRITE_ERRORS[error.code] || IO_ERROR, written];
        }
      }
      return [SUCCESS, written];
    },
    // The WASI file type of `fd`; throws where it is not open.
    type(fd) {
      const status = fs.fstatSync(fd);
      if (status.isFile()) return REGULAR_FILE;
      if (status.isFIFO() || status.isSocket()) return SOCKET_STREAM;
      return CHARACTER_DEVICE;
    },
    // Nanoseconds since 1970, or since some time before.
    now(clock) {
      return clock === REALTIME ? BigInt(Date.now()) * 1000000n :
          process.hrtime.bigint();
    },
  };
}

// Runs the WASI program at `path` with `args` (its name first), on this
// process's streams; returns its exit status.
function run(path, args) {
  const fs = require('fs');
  return start(new WebAssembly.Module(fs.readFileSync(path)), args,
      nodeStreams());
}

// Runs the compiled WASI `module` with `args` on `streams`: write(fd,
// bytes), type(fd) and now(clock), as nodeStreams() gives them; returns its
// exit status. An argument is encoded as UTF-8, a lone surrogate as U+FFFD,
// and ends at its first NUL, as a C program's argument does.
function start(module, args, streams) {
  const encoder = new TextEncoder();
  const strings = args.map((arg) =>
    encoder.encode(`${arg.split('\0')[0]}\0`));
  let memory = null;
  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);

  const calls = {
    args_sizes_get(countAt, sizeAt) {
      view().setUint32(countAt, strings.length, true);
      view().setUint32(sizeAt, strings.reduce((n, s) => n + s.length, 0),
          true);
      return SUCCESS;
    },
    args_get(pointersAt, textAt) {
      let at = textAt;
      strings.forEach((string, i) => {
        view().setUint32(pointersAt + 4 * i, at, true);
        bytes().set(string, at);
        at += string.length;
      });
      return SUCCESS;
    },
    environ_sizes_get(countAt, sizeAt) {
      view().setUint32(countAt, 0, true);
      view().setUint32(sizeAt, 0, true);
      return SUCCESS;
    },
    environ_get() {
      return SUCCESS;
    },
    fd_write(fd, vectorsAt, count, writtenAt) {
      if (fd !== 1 && fd !== 2) return EBADF;
      // The vectors' bytes, viewed in place, then copied once into one
      // write.
      const parts = [];
      let total = 0;
      for (let i = 0; i < count; i++) {
        const base = view().getUint32(vectorsAt + 8 * i, true);
        const length = view().getUint32(vectorsAt + 8 * i + 4, true);
        const part = bytes().subarray(base, base + length);
        parts.push(part);
        total += part.length;
      }
      const whole = new Uint8Array(total);
      let at = 0;
      for (const part of parts) {
        whole.set(part, at);
        at += part.length;
      }
      const [error, written] = streams.write(fd, whole);
      view().setUint32(writtenAt, written, true);
      return error;
    },
    fd_fdstat_get(fd, at) {
      if (fd < 0 || fd >= STANDARD_STREAMS) return EBADF;
      let type;
      try {
        type = streams.type(fd);
      } catch (error) {
        return EBADF;
      }
      bytes().fill(0, at, at + 24);
      view().setUint8(at, type);
      view().setBigUint64(at + 8, 0xffffffffffffffffn, true);
      view().setBigUint64(at + 16, 0xffffffffffffffffn, true);
      return SUCCESS;
    },
    fd_seek() {
      return ESPIPE;
    },
    // The C library asks for the folders a program may open, from fd 3 on,
    // until one is not there: none is.
    fd_prestat_get() {
      return EBADF;
    },
    // The unit tests time themselves.
    clock_time_get(clock, precision, at) {
      view().setBigUint64(at, streams.now(clock), true);
      return SUCCESS;
    },
    fd_close(fd) {
      return fd < STANDARD_STREAMS ? SUCCESS : EBADF;
    },
    proc_exit(status) {
      throw new Exit(status);
    },
  };
  // Any other call the module imports answers that the host has none.
  const host = new Proxy(calls, {
    get: (target, name) => target[name] || (() => ENOSYS),
  });
  const instance = new WebAssembly.Instance(module,
      {wasi_snapshot_preview1: host});
  memory = instance.exports.memory;
  try {
    instance.exports._start();
  } catch (error) {
    if (error instanceof Exit) return error.status;
    throw error;
  }
  return SUCCESS;
}

// A write past a file-size limit raises SIGXFSZ, which would kill Node:
// handled, the write fails with EFBIG like any other, and the status is 1.
function survivePastSizeLimit() {
  process.on('SIGXFSZ', () => {});
}

Object.assign(exports, {run, start, survivePastSizeLimit, SUCCESS,
  CHARACTER_DEVICE});
})(typeof module === 'object' && module && typeof module.exports === 'object' ?
  module.exports : (globalThis.elapsedWasi = {}));

if (typeof module === 'object' && require.main === module) {
  if (process.argv.length < 3) {
    process.stdout.write('usage: node wasi.js PROGRAM.wasm [ARGUMENT...]\n');
    process.exit(2);
  }
  module.exports.survivePastSizeLimit();
  process.exitCode = module.exports.run(process.argv[2],
      ['elapsed', ...process.argv.slice(3)]);
}
