"""The client against the real agent on a simulated desktop, in virtual time.

The agent is KEMU_BINARY, else build/kemu of this checkout. Each test writes its own scene.
"""

import json
import os
import signal
import tempfile
import threading
import unittest

import kemu
from kemu import _agent

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BINARY = os.environ.get("KEMU_BINARY") or os.path.join(ROOT, "build", "kemu")
CLOSE_ACTION = "Name:Close\nTarget:0x0"


def setUpModule():
    if not os.access(BINARY, os.X_OK):
        raise RuntimeError(f"no agent at {BINARY}: build it or set KEMU_BINARY")


def banner(key, title, body):
    """A WeChat banner whose notification key is `key` (its identifier), also its element id."""
    return {
        "id": key,
        "AXRole": "AXGroup",
        "AXSubrole": "AXNotificationCenterBanner",
        "AXIdentifier": key,
        "AXDescription": f"WeChat, {title}, {body}",
        "frame": [1090, 40, 340, 72],
        "actions": ["AXPress", CLOSE_ACTION],
        "children": [
            {"AXRole": "AXStaticText", "AXValue": title},
            {"AXRole": "AXStaticText", "AXValue": body},
        ],
    }


def desktop(banners=(), timeline=(), rules=()):
    banners, timeline, rules = list(banners), list(timeline), list(rules)
    """Finder in front, WeChat running, Notification Center holding the banners."""
    return {
        "focus": 300,
        "apps": [
            {"pid": 300, "bundle": "com.apple.finder", "name": "Finder"},
            {"pid": 501, "bundle": "com.tencent.xinWeChat", "name": "WeChat"},
            {
                "pid": 90,
                "bundle": "com.apple.notificationcenterui",
                "name": "Notification Center",
                "policy": 1,
                "ax": {"children": [{"id": "nc_win", "AXRole": "AXWindow", "children": banners}]},
            },
        ],
        "timeline": timeline,
        "rules": rules,
    }


class AgentCase(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="kemu-client-test-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def start(self, scene=None, text=None):
        """An agent on the scene (a dict, or the file's own text), killed when the test ends."""
        path = os.path.join(self.folder, "scene.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text if text is not None else json.dumps(scene or desktop()))
        self.scene_path = path
        agent = kemu.Agent(BINARY, env={"KEMU_SCENE": path, "KEMU_SIM_CLOCK": "virtual"})
        self.addCleanup(agent.kill)
        return agent

    def pause(self, agent):
        """Stops the agent until the test resumes it (or the test ends)."""
        os.kill(agent.pid, signal.SIGSTOP)
        self.addCleanup(self.resume, agent)

    @staticmethod
    def resume(agent):
        try:
            os.kill(agent.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


class Replies(AgentCase):
    def test_each_request_gets_its_own_reply(self):
        text = "héllo · 你好 · привет"
        steps = [
            ("front", {}, {"app": "Finder", "pid": 300}),
            ("clip_text", {"text": text}, {"ok": True}),
            ("clip_get", {}, {"ok": True, "text": text}),
            ("Front", {}, {"ok": False, "error": "unknown command"}),
            ("front", {}, {"app": "Finder"}),
        ]
        agent = self.start()
        for cmd, keys, expected in steps:
            with self.subTest(cmd=cmd, keys=keys):
                reply = agent.request(cmd, **keys)
                self.assertEqual({k: reply.get(k) for k in expected}, expected)
                self.assertNotIn("re", reply)

    def test_a_reply_that_comes_too_late_goes_to_nobody(self):
        agent = self.start()
        self.pause(agent)
        with self.assertRaises(kemu.Timeout):
            agent.request("apps", timeout=0.3)
        self.resume(agent)
        reply = agent.request("front")
        self.assertEqual(reply["app"], "Finder")
        self.assertNotIn("apps", reply)

    def test_a_request_the_agent_cannot_read_gets_the_answer_without_re(self):
        # Deeper than the agent reads: the agent answers it as the empty request, without "re".
        deep = []
        for _ in range(600):
            deep = [deep]
        agent = self.start()
        self.assertEqual(agent.request("front", x=deep), {"ok": False, "error": "unknown command"})
        self.assertEqual(agent.request("front")["app"], "Finder")

    def test_an_unreadable_line_is_answered_before_the_request_behind_it(self):
        cases = [
            ("malformed", b"{oops\n"),
            ("empty", b"\n"),
            ("an array", b'[{"cmd":"front","id":1}]\n'),
        ]
        agent = self.start()
        for name, line in cases:
            with self.subTest(name):
                raw = agent._send_raw(line)
                self.assertEqual(agent.request("front")["app"], "Finder")
                self.assertEqual(
                    agent._wait(raw, 5, "no reply"), {"ok": False, "error": "unknown command"}
                )

    def test_an_unreadable_line_given_up_still_takes_its_answer(self):
        agent = self.start()
        self.pause(agent)
        raw = agent._send_raw(b"{oops\n")
        with self.assertRaises(kemu.Timeout):
            agent._wait(raw, 0.3, "no reply")
        self.resume(agent)
        self.assertEqual(agent.request("front")["app"], "Finder")


class Events(AgentCase):
    def test_events_keep_their_order_beside_replies(self):
        # Alice is on screen (reported before the watch's reply), Bob arrives by the timeline
        # (reported by a later scan, or by the first when the agent was slow to start), and
        # closing Alice removes her banner (reported gone by the next scan).
        bob = banner("k2", "Bob", "yo")
        remove_alice = {"op": "remove", "el": "k1"}
        scene = desktop(
            banners=[banner("k1", "Alice", "hello")],
            timeline=[{"t": 0.3, "do": [{"op": "add", "parent": "nc_win", "el": bob}]}],
            rules=[{"on": {"action": CLOSE_ACTION, "el": "k1"}, "do": [remove_alice]}],
        )
        agent = self.start(scene)
        self.assertEqual(agent.request("watch", emit_existing=True), {"ok": True})
        self.assertEqual(agent.request("close", key="k1")["ok"], True)
        self.assertEqual(agent.request("front")["app"], "Finder")
        events = [agent.next_event(timeout=20) for _ in range(3)]
        self.assertEqual(
            [(e["ev"], e["key"]) for e in events],
            [("notif", "k1"), ("notif", "k2"), ("gone", "k1")],
        )
        self.assertEqual((events[1]["title"], events[1]["body"]), ("Bob", "yo"))
        with self.assertRaises(kemu.Timeout):
            agent.next_event(timeout=0.5)

    def test_events_received_stay_readable_after_close(self):
        banners = [banner("k1", "Alice", "hello"), banner("k2", "Bob", "yo")]
        agent = self.start(desktop(banners))
        self.assertEqual(agent.request("watch", emit_existing=True), {"ok": True})
        self.assertEqual(agent.close(), 0)
        self.assertEqual([agent.next_event(timeout=0)["key"] for _ in range(2)], ["k1", "k2"])
        with self.assertRaises(kemu.AgentExited):
            agent.next_event()


class Exits(AgentCase):
    def test_a_scene_the_agent_rejects_fails_every_call(self):
        agent = self.start(text="{")
        for call in (lambda: agent.request("front"), agent.next_event):
            with self.assertRaises(kemu.AgentExited) as raised:
                call()
            self.assertEqual(raised.exception.status, 2)
            self.assertIn(self.scene_path, raised.exception.stderr)
            self.assertIn(self.scene_path, str(raised.exception))
        self.assertEqual(agent.close(), 2)

    def test_an_agent_killed_while_a_request_waits(self):
        agent = self.start()
        self.pause(agent)
        killer = threading.Timer(0.3, os.kill, (agent.pid, signal.SIGKILL))
        killer.start()
        self.addCleanup(killer.cancel)
        with self.assertRaises(kemu.AgentExited) as raised:
            agent.request("front", timeout=30)
        self.assertEqual(raised.exception.status, -signal.SIGKILL)


class Close(AgentCase):
    def test_close_ends_the_agent_once(self):
        agent = self.start()
        self.assertEqual(agent.request("front")["app"], "Finder")
        self.assertEqual(agent.close(), 0)
        self.assertEqual(agent.close(), 0)
        with self.assertRaises(kemu.AgentExited):
            agent.request("front")

    def test_the_with_block_closes_the_agent(self):
        with self.start() as agent:
            self.assertEqual(agent.request("front")["app"], "Finder")
        self.assertEqual(agent._proc.poll(), 0)

    def test_an_agent_that_does_not_exit_is_killed(self):
        agent = self.start()
        self.pause(agent)
        with self.assertRaises(kemu.Timeout):
            agent.close(timeout=0.5)
        self.assertEqual(agent._proc.poll(), -signal.SIGKILL)


class BinaryLookup(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="kemu-client-lookup-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def executable(self, *parts):
        path = os.path.join(self.folder, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(path, 0o755)
        return path

    def test_the_argument_then_path_then_the_checkout_build(self):
        on_path = self.executable("bin", "kemu")
        built = self.executable("checkout", "build", "kemu")
        checkout = os.path.join(self.folder, "checkout")
        empty = os.path.join(self.folder, "empty")
        bare = os.path.join(self.folder, "bare")
        os.makedirs(empty)
        cases = [
            ("argument first", "/else/kemu", os.path.dirname(on_path), checkout, "/else/kemu"),
            ("then PATH", None, os.path.dirname(on_path), checkout, on_path),
            ("then the build", None, empty, checkout, built),
        ]
        for name, binary, search_path, root, expected in cases:
            with self.subTest(name):
                self.assertEqual(_agent._find_binary(binary, search_path, root), expected)
        failures = [
            ("a checkout without a build", bare, os.path.join(bare, "build", "kemu")),
            ("no checkout", None, "PATH"),
        ]
        for name, root, mentioned in failures:
            with self.subTest(name):
                with self.assertRaises(kemu.BinaryNotFound) as raised:
                    _agent._find_binary(None, empty, root)
                self.assertIn(mentioned, str(raised.exception))

    def test_running_from_the_source_tree_finds_the_checkout(self):
        self.assertEqual(_agent._source_root(), ROOT)

    def test_the_agent_starts_the_kemu_on_its_path(self):
        os.symlink(os.path.abspath(BINARY), os.path.join(self.folder, "kemu"))
        agent = kemu.Agent(env={"PATH": self.folder, "KEMU_SIM_CLOCK": "virtual"})
        self.addCleanup(agent.kill)
        self.assertEqual(agent.binary, os.path.join(self.folder, "kemu"))
        self.assertTrue(agent.request("front")["ok"])

    def test_a_binary_that_cannot_start(self):
        with self.assertRaises(kemu.BinaryNotFound) as raised:
            kemu.Agent(os.path.join(self.folder, "missing"))
        self.assertIn("missing", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
