# The reply form of the command channel: {"status":"success","result":…} or
# {"status":"error","message":…}, written as compact JSON with sorted keys and a newline.
import json


def success_reply(result):
    return {"status": "success", "result": result}


def error_reply(message):
    return {"status": "error", "message": message}


def encode_reply(reply):
    try:
        text = json.dumps(reply, separators=(",", ":"), sort_keys=True, allow_nan=False, ensure_ascii=False)
    except ValueError:
        # A non-finite number read from Live has no JSON form.
        text = json.dumps(error_reply("Live returned a value that is not a finite number"), separators=(",", ":"))
    return text.encode("utf-8") + b"\n"
