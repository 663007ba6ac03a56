#!/usr/bin/env python3
"""An example kemu controller: one session on the demo desktop, told as a transcript.

It drives kemu through the Python client (clients/python, importable as kemu): requests go out
with a fresh "id" and come back as their replies; events ("notif", "gone") may arrive at any
time, so they are kept in a list of their own until the session asks for them.

    python3 examples/controller.py [--kemu PATH] [--scene scenes/demo.json] [--out DIR]
    python3 examples/controller.py --platform linux [--kemu PATH] [--out DIR]

With --platform the agent drives that backend's real desktop (the one this shell is on, e.g. after
`eval "$(scripts/desktop start)"`) instead of the demo desktop, and --scene is not used.

Copy it as the start of your own controller: only the Controller class is needed, the rest is
the story of one session. Standard library only; runs from a checkout without installing.
"""

import argparse
import base64
import json
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

try:
    import kemu
except ImportError:  # not installed: the client lies in the checkout beside this example
    sys.path.insert(0, os.path.join(ROOT, "clients", "python"))
    import kemu


class Controller:
    """The session's side of the agent: shows each request and event, keeps events aside."""

    def __init__(self, agent):
        self.agent = agent
        self.events = []
        agent.on_send = lambda request: print(">>", brief(json.dumps(request, ensure_ascii=False)))

    def request(self, cmd, **args):
        reply = self.agent.request(cmd, **args)
        while self._take(0) is not None:  # the events that came while it waited
            pass
        return reply

    def wait_event(self, match, timeout=15):
        """The first event, kept or still to come, for which match(event) holds; None on timeout."""
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if match(event):
                    self.events.remove(event)
                    return event
            left = deadline - time.monotonic()
            if left <= 0 or self._take(left) is None:
                return None

    def _take(self, timeout):
        try:
            event = self.agent.next_event(timeout)
        except kemu.Timeout:
            return None
        self.events.append(event)
        show_event(event)
        return event


def brief(text, limit=150):
    return text if len(text) <= limit else text[:limit] + " ..."


def say(text):
    print("<<", text)


def show_event(event):
    if event["ev"] == "notif":
        sub = f" ({event['sub']})" if event["sub"] else ""
        print(f"** notif {event['title']}{sub}: {event['body']}   key {event['key']}")
    else:
        print(f"** {event['ev']} key {event['key']}")


def supported(reply):
    """False (and says so) when this kemu does not have the command yet."""
    if reply.get("error") == "unknown command":
        say("skipped: this kemu does not have that command yet")
        return False
    if not reply["ok"]:
        say(f"failed: {json.dumps(reply, ensure_ascii=False)}")
        return False
    return True


def save(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def session(agent, out):
    saved = []

    reply = agent.request("apps")
    if supported(reply):
        say("running: " + ", ".join(f"{a['n']} ({a['pid']})" for a in reply["apps"]))
    reply = agent.request("front")
    if supported(reply):
        say(f"in front: {reply['app']} (pid {reply['pid']}), WeChat in front: {reply['front']}, "
            f"active: {reply['active']}, input blocked: {reply['blocked']}")

    # Notifications: switch the watch on (reporting banners already up too), answer the first
    # banner from its reply field.
    watching = supported(agent.request("watch", emit_existing=True))
    if watching:
        say("watching Notification Center")
        first = agent.wait_event(lambda e: e["ev"] == "notif")
        if first is None:
            say("no banner came up")
        else:
            reply = agent.request("reply", key=first["key"], text="Yes, see you at eight!")
            if supported(reply):
                say(f"answered {first['title']} via {reply['via']} "
                    "(an answered banner is forgotten at once: no \"gone\" follows)")

    # The chat window: layout, unread badges, message blocks and the chat list's text.
    scan = agent.request("scan", blocks=8)
    voice = None
    if supported(scan):
        say(f"chat pane from x {scan['chat_left']}, input area from y {scan['input_top']}, "
            f"hash {json.dumps(scan['hash'])}")
        for b in scan["badges"]:
            say(f"  badge at ({b['x']:.0f}, {b['y']:.0f}), {b['w']:.0f} x {b['h']:.0f}")
        for b in scan["blocks"]:
            say(f"  {b['side']:>3} block at ({b['x']:.0f}, {b['y']:.0f}), "
                f"{b['w']:.0f} x {b['h']:.0f}")
        for line in scan.get("lines", []):
            say(f"  text {line['t']!r} at ({line['x']:.0f}, {line['y']:.0f}), "
                f"confidence {line['c']:.2f}")
        # Blocks come newest first: the newest incoming one is the voice message.
        incoming = [b for b in scan["blocks"] if b["side"] == "in"]
        if incoming:
            voice = incoming[0]
        again = agent.request("scan", since=scan["hash"])
        if supported(again):
            say("same: nothing changed" if again.get("same") else "changed")

    reply = agent.request("capture")
    if supported(reply):
        path = save(out, "wechat.png", base64.b64decode(reply["png"]))
        saved.append(path)
        say(f"window {reply['frame']} captured at {reply['pw']} x {reply['ph']} pixels")

    if voice is not None:
        x, y = voice["x"] + voice["w"] / 2, voice["y"] + voice["h"] / 2
        reply = agent.request("record", x=x, y=y, seconds=6)
        if supported(reply):
            path = save(out, "voice.wav", base64.b64decode(reply["wav"]))
            saved.append(path)
            say(f"recorded {reply['seconds']:.2f} s of voice, peak {reply['peak']}")

    # The pasteboard: what is on it, its image and text, then a round trip of our own text.
    reply = agent.request("clip_types")
    if supported(reply):
        say(f"pasteboard holds {reply['types']}")
    reply = agent.request("clip_media")
    if supported(reply):
        path = save(out, "pasteboard.jpg", base64.b64decode(reply["b64"]))
        saved.append(path)
        say(f"image from {reply['from']}, {reply['pw']} x {reply['ph']} pixels")
    reply = agent.request("clip_get")
    if supported(reply):
        say(f"text {reply['text']!r}")
    text = "Hello from the example controller · 你好 · привет"
    if supported(agent.request("clip_text", text=text)):
        say("text put on the pasteboard")
        reply = agent.request("clip_get")
        if supported(reply):
            say("round trip " + ("intact" if reply["text"] == text else f"broken: {reply['text']!r}"))

    # A second banner: dismiss it and wait until the watch reports it gone.
    if watching:
        second = agent.wait_event(lambda e: e["ev"] == "notif")
        if second is None:
            say("no second banner came up")
        else:
            reply = agent.request("close", key=second["key"])
            if supported(reply):
                say(f"closed the banner of {second['title']} (ax {reply['ax']}), "
                    "waiting for it to go")
                gone = agent.wait_event(
                    lambda e: e["ev"] == "gone" and e["key"] == second["key"])
                say("dismissed banner is gone" if gone else "dismissed banner did not go")
        if supported(agent.request("watch", on=False)):
            say("watch off")
    return saved


def main():
    parser = argparse.ArgumentParser(description="Runs one kemu session on the demo desktop.")
    parser.add_argument("--kemu", help="the agent (default: kemu on PATH, else build/kemu)")
    parser.add_argument("--scene", default=os.path.join(ROOT, "scenes", "demo.json"))
    parser.add_argument("--out", help="folder for the saved files (default: a new temp folder)")
    parser.add_argument("--platform", help="a real desktop's backend (e.g. linux) instead of the "
                        "demo desktop")
    args = parser.parse_args()
    out = args.out or tempfile.mkdtemp(prefix="kemu-demo-")
    os.makedirs(out, exist_ok=True)

    if args.platform:
        env = {"KEMU_PLATFORM": args.platform}
    else:
        env = {"KEMU_SCENE": args.scene, "KEMU_SIM_CLOCK": "real"}
    agent = kemu.Agent(args.kemu, env=env)
    try:
        saved = session(Controller(agent), out)
    except kemu.Error as problem:
        print("error:", problem, file=sys.stderr)
        agent.kill()
        return 1
    status = agent.close()
    print(f"kemu exited with status {status}")
    for path in saved:
        print("saved", path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
