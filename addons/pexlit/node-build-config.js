// Prints, as JSON, what an addon needs to build against the node running this
// script: its headers (the include/node folder of its installation prefix, as
// node-gyp finds them from the running node) and the V8 defines that decide
// the layout of V8's inline code (as node's common.gypi derives them from the
// build's variables).
'use strict';
const path = require('node:path');

const vars = process.config.variables;
const on = (name) => Number(vars[name] || 0) === 1;

const defines = ['BUILDING_NODE_EXTENSION'];
const v8Defines = [
  ['v8_enable_v8_checks', 'V8_ENABLE_CHECKS'],
  ['v8_enable_pointer_compression', 'V8_COMPRESS_POINTERS'],
  ['v8_enable_pointer_compression_shared_cage', 'V8_COMPRESS_POINTERS_IN_SHARED_CAGE'],
  ['v8_enable_zone_compression', 'V8_COMPRESS_ZONES'],
  ['v8_enable_sandbox', 'V8_ENABLE_SANDBOX'],
  ['v8_enable_external_code_space', 'V8_EXTERNAL_CODE_SPACE'],
  ['v8_enable_map_packing', 'V8_MAP_PACKING'],
  ['v8_enable_conservative_stack_scanning', 'V8_ENABLE_CONSERVATIVE_STACK_SCANNING'],
  ['v8_enable_direct_local', 'V8_ENABLE_DIRECT_LOCAL'],
];
for (const [variable, define] of v8Defines) {
  if (on(variable)) defines.push(define);
}
if (on('v8_enable_pointer_compression') && !on('v8_enable_pointer_compression_shared_cage')) {
  defines.push('V8_COMPRESS_POINTERS_IN_ISOLATE_CAGE');
}
if (on('v8_enable_pointer_compression') || on('v8_enable_31bit_smis_on_64bit_arch')) {
  defines.push('V8_31BIT_SMIS_ON_64BIT_ARCH');
}

const prefix = path.dirname(path.dirname(process.execPath));
process.stdout.write(JSON.stringify({
  execPath: process.execPath,
  version: process.version,
  moduleVersion: process.versions.modules,
  includeDir: path.join(prefix, 'include', 'node'),
  defines,
}));
