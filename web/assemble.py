#!/usr/bin/env python3
"""Puts the page together: page.html with its styles, its script and the worker (the emscripten
module and worker.js) inside, and a content security policy that lets exactly these run.
Usage: assemble.py WEB_DIR MODULE.js OUT.html"""
import base64
import hashlib
import sys
from pathlib import Path

web, module, out = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
read = lambda name: (web / name).read_text(encoding='utf-8')

worker = module.read_text(encoding='utf-8') + '\n' + read('worker.js')
# The worker's source rides in an inert script element, read by the page into a blob.
assert '</script' not in worker.lower(), 'the worker cannot sit in a script element'
app = read('zip.js') + '\n' + read('page.js')
assert '</script' not in app.lower()
css = read('page.css')


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode() + "'"


# Nothing is fetched: the page's own script (by its digest) and WebAssembly compiled from the
# worker's bytes run; styles are inline (the preview's page has its own); the worker and the
# downloads are blobs; the preview frame is a srcdoc, and nothing may be loaded into it.
csp = ("default-src 'none'; script-src " + digest("\n" + app + "\n") + " 'wasm-unsafe-eval'; style-src 'unsafe-inline'; "
       "worker-src blob:; img-src data:; frame-src 'none'; base-uri 'none'; form-action 'none'")
page = read('page.html')
for key, value in (('{{CSP}}', csp), ('{{CSS}}', css), ('{{WORKER}}', worker), ('{{APP}}', app)):
    assert page.count(key) == 1, key
    page = page.replace(key, value)
out.write_text(page, encoding='utf-8')
