'use strict';
// The web page's own part: runs the page's elapsed.wasm on the two fields
// through the WASI host (src/node/wasi.js, before this in the page), shows
// its line and exit status as the command gives them, keeps both readings
// in the page's address, and shows the SHA-256 of the module it runs. What
// it can and cannot do against the command: doc/packaging.md#the-web-page.
(function() {
  const field = (id) => document.getElementById(id);
  const start = field('start');
  const end = field('end');
  const line = field('line');
  const status = field('status');
  // What the fields hold where the address gives nothing: the README's
  // example.
  const EXAMPLE = ['22:30:00.000', '01:15:30.100'];

  if (typeof WebAssembly !== 'object') {
    line.textContent = 'This browser cannot run WebAssembly, so elapsed ' +
        'cannot run here.';
    return;
  }
  const text = field('elapsed-wasm').textContent.trim();
  const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const module = new WebAssembly.Module(bytes);
  field('digest').textContent = sha256(bytes);

  // The line the command prints on standard output and its exit status,
  // for the two readings: the bytes of standard error, which it never
  // writes, are dropped.
  function run(first, second) {
    const written = [];
    const streams = {
      write(fd, chunk) {
        if (fd === 1) written.push(...chunk);
        return [globalThis.elapsedWasi.SUCCESS, chunk.length];
      },
      type: () => globalThis.elapsedWasi.CHARACTER_DEVICE,
      now: () => BigInt(Date.now()) * 1000000n,
    };
    const code = globalThis.elapsedWasi.start(module,
        ['elapsed', first, second], streams);
    return [new TextDecoder().decode(new Uint8Array(written)), code];
  }

  function show() {
    const [said, code] = run(start.value, end.value);
    line.textContent = said.replace(/\n$/, '');
    status.textContent = `exit status ${code}`;
    // A colon may stand as it is in an address's fragment.
    const coded = (text) => encodeURIComponent(text).replace(/%3A/g, ':');
    history.replaceState(null, '',
        `#start=${coded(start.value)}&end=${coded(end.value)}`);
  }

  const given = new URLSearchParams(location.hash.slice(1));
  start.value = given.has('start') ? given.get('start') : EXAMPLE[0];
  end.value = given.has('end') ? given.get('end') : EXAMPLE[1];
  start.addEventListener('input', show);
  end.addEventListener('input', show);
  show();
  performance.mark('elapsed-first-result');

  // The SHA-256 of `data`, in hexadecimal (FIPS 180-4), computed here:
  // crypto.subtle is missing where a page is not served securely.
  function sha256(data) {
    const k = [];
    const h = [];
    const fraction = (x) => ((x - Math.floor(x)) * 4294967296) >>> 0;
    for (let n = 2, found = 0; found < 64; n++) {
      if ([...Array(n).keys()].slice(2).some((d) => n % d === 0)) continue;
      if (found < 8) h.push(fraction(Math.sqrt(n)));
      k.push(fraction(Math.cbrt(n)));
      found++;
    }
    const length = data.length;
    const padded = new Uint8Array(((length + 9 + 63) >> 6) << 6);
    padded.set(data);
    padded[length] = 0x80;
    const view = new DataView(padded.buffer);
    view.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
    view.setUint32(padded.length - 4, (length << 3) >>> 0);
    const rotate = (x, n) => (x >>> n) | (x << (32 - n));
    const w = new Uint32Array(64);
    for (let at = 0; at < padded.length; at += 64) {
      for (let i = 0; i < 16; i++) w[i] = view.getUint32(at + 4 * i);
      for (let i = 16; i < 64; i++) {
        const s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^
            (w[i - 15] >>> 3);
        const s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^
            (w[i - 2] >>> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
      }
      let [a, b, c, d, e, f, g, j] = h;
      for (let i = 0; i < 64; i++) {
        const t1 = (j + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) +
            ((e & f) ^ (~e & g)) + k[i] + w[i]) >>> 0;
        const t2 = ((rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) +
            ((a & b) ^ (a & c) ^ (b & c))) >>> 0;
        [j, g, f, e, d, c, b, a] = [g, f, e, (d + t1) >>> 0, c, b, a,
          (t1 + t2) >>> 0];
      }
      [a, b, c, d, e, f, g, j].forEach((value, i) => {
        h[i] = (h[i] + value) >>> 0;
      });
    }
    return h.map((value) => value.toString(16).padStart(8, '0')).join('');
  }
})();
