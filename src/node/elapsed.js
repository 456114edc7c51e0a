#!/usr/bin/env node
'use strict';
// The elapsed command of the npm package: runs the program built for this
// platform and CPU, as lib/programs.json names it, with the arguments as
// given, its output going straight to this process's, and exits with its
// status; where no program is built for them, runs elapsed.wasm through the
// package's WASI host, with the same line and status. Nothing is written to
// standard error. ELAPSED_WASM=1 in the environment takes the WASM on every
// system, the way a Mac takes it, for tests.

// Paths are joined by hand, with "/", which Windows takes too: the path
// module would cost start-up time.
const home = `${__dirname}/..`;
// A shell's exit status for a command ended by signal N is this plus N.
const SIGNALLED = 128;
const args = process.argv.slice(2);

function nativeProgram() {
  if (process.env.ELAPSED_WASM === '1') return null;
  const fs = require('fs');
  let programs;
  try {
    programs = JSON.parse(fs.readFileSync(`${home}/lib/programs.json`,
        'utf8'));
  } catch (error) {
    return null;
  }
  const program = programs[`${process.platform}-${process.arch}`];
  return program ? `${home}/${program}` : null;
}

// Whether Node would warn, on standard error, of its internal spawn being
// used: only where pending deprecations are asked for.
function warnsOfInternals() {
  // Node takes "_" for "-" in its options' names.
  const options = `${process.execArgv.join(' ')} ${process.env.NODE_OPTIONS}`
      .replace(/_/g, '-');
  return options.includes('--pending-deprecation') ||
      process.env.NODE_PENDING_DEPRECATION === '1';
}

// Runs `program` with this process's standard streams and environment;
// returns its exit status, or null when it could not be started. Node's
// own spawn, which child_process wraps, spares the loading of
// child_process, which cost a sixth of Node's start-up where we measured
// it; where that spawn is missing or would warn, child_process does the
// same.
function runNative(program) {
  let result = null;
  if (!warnsOfInternals()) {
    try {
      result = process.binding('spawn_sync').spawn({
        file: program,
        args: [program, ...args],
        envPairs: Object.entries(process.env).map(([k, v]) => `${k}=${v}`),
        stdio: [0, 1, 2].map((fd) => ({type: 'inherit', fd})),
      });
      if (typeof result.error === 'number') return null;
    } catch (error) {
      result = null;
    }
  }
  if (result === null) {
    result = require('child_process').spawnSync(program, args,
        {stdio: 'inherit'});
    if (result.error) return null;
  }
  if (result.signal) return endLikeSignal(result.signal);
  return result.status;
}

// The program was ended by `signal`: ends this process the same way, as a
// shell would see it. Where Node does not die of it (it ignores SIGPIPE, and
// answers SIGUSR1 by opening its inspector, which writes standard error, so
// that one is not sent), returns the status a shell gives such an end.
function endLikeSignal(signal) {
  if (signal !== 'SIGUSR1') process.kill(process.pid, signal);
  return SIGNALLED + require('os').constants.signals[signal];
}

function runWasm() {
  const wasi = require(`${home}/lib/wasi.js`);
  wasi.survivePastSizeLimit();
  return wasi.run(`${home}/elapsed.wasm`, ['elapsed', ...args]);
}

const program = nativeProgram();
let status = program ? runNative(program) : null;
// A program that could not be started at all, as on a system that cannot
// run it, leaves the WASM.
if (status === null) status = runWasm();
// Every byte is out already, written synchronously, so Node can end at once
// rather than take down its heap first: a few hundredths of its start-up.
process.exit(status);
