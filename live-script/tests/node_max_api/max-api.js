// Stands in for the 'max-api' module Max gives a [node.script], so that a device's Node script
// runs under plain node in the tests (found through NODE_PATH): each outlet and post becomes one
// JSON line on standard output, serialised as JSON the way the IPC to Max carries it.
"use strict";

const POST_LEVELS = Object.freeze({ ERROR: "error", INFO: "info", WARN: "warn" });

function emit(record) {
  process.stdout.write(JSON.stringify(record) + "\n");
  return Promise.resolve();
}

function outlet(...args) {
  return emit({ outlet: args });
}

// As Max's: a last argument that is one of POST_LEVELS is the level, not part of the text.
function post(...args) {
  const levels = Object.values(POST_LEVELS);
  const level = args.length > 1 && levels.includes(args[args.length - 1]) ? args.pop() : POST_LEVELS.INFO;
  return emit({ post: args.map(String).join(" "), level });
}

module.exports = { POST_LEVELS, outlet, post };
