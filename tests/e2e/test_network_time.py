"""The guard against the computer's time server (SNTP on 127.0.0.1:123, named in the prefix's
time service settings as on Windows): no answer and an agreeing one change nothing; one a
day and three hours off gives the notice and the stricter decision. The test helper's guard
asks every two seconds instead of every hour."""
import json
import socket
import struct
import threading
import time

W32TIME = r"HKLM\SYSTEM\CurrentControlSet\Services\W32Time\Parameters"
NTP_TO_UNIX = 2208988800
NOTICE = "⚠ 電腦的時間跟網路時間差了 1 天 3 小時"


def stamp(t):
    return struct.pack("!II", (int(t) + NTP_TO_UNIX) & 0xFFFFFFFF, int(t % 1 * 2**32))


class TimeServer:
    """A server whose clock is `shift` seconds from this computer's, silent while shift is
    None; `asked` holds (moment, shift) of every question."""

    def __init__(self):
        self.shift = None
        self.asked = []
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.bind(("127.0.0.1", 123))
        self._sock.settimeout(0.05)
        self._stop = False
        self._thread = threading.Thread(target=self._serve)
        self._thread.start()

    def _serve(self):
        while not self._stop:
            try:
                request, asker = self._sock.recvfrom(512)
            except socket.timeout:
                continue
            shift = self.shift
            if shift is not None and len(request) >= 48:
                now = time.time() + shift
                # No leap warning, version 4, server; stratum 2; our request's stamp sent back.
                head = struct.pack("!BBbbIII", 0x24, 2, 6, -20, 0, 0, 0)
                self._sock.sendto(head + stamp(now) + request[40:48] + stamp(now) + stamp(now),
                                  asker)
            self.asked.append((time.time(), shift))

    def answered_with(self, shift):
        """The moment of the first question answered with shift, or None."""
        return next((t for t, s in self.asked if s == shift), None)

    def close(self):
        self._stop = True
        self._thread.join()
        self._sock.close()


def test_guard_checks_its_clock_against_the_time_server(headless):
    h = headless
    h.prefix.reg_add(W32TIME, "NtpServer", "REG_SZ", "127.0.0.1,0x9 192.0.2.1,0x1")
    h.fresh_data()
    # Open all of today, closed every other day.
    week = [[] for _ in range(7)]
    week[time.localtime().tm_wday] = [[0, 1440]]
    h.sim.write("config.json", json.dumps(
        {"v": 1, "enabled": True, "week": week, "override": None, "pw": None}))
    server = TimeServer()
    try:
        h.helper_guard()

        def settled(shift, after):
            """A heartbeat written once the guard has had its answer (or given up on it)."""
            def condition(v):
                t = server.answered_with(shift)
                return t is not None and v.hb is not None and v.hb["ts"] > t + after
            return condition

        h.sim.wait(20, settled(None, 2.1), "the guard asks the time server named in the settings")
        h.sim.check(lambda v: v.rules == [] and v.hb["reason"] == "schedule_allow"
                    and not any(m.startswith("⚠") for m in v.messages),
                    "no answer changes nothing")

        server.shift = 40
        h.sim.wait(10, settled(40, 0), "the guard asks again within its interval")
        h.sim.check(lambda v: v.rules == [] and v.hb["reason"] == "schedule_allow"
                    and not any(m.startswith("⚠") for m in v.messages),
                    "an answer 40 s off changes nothing")

        # A day and three hours on: another weekday, which is closed.
        server.shift = 86400 + 3 * 3600
        v = h.sim.wait(10, lambda v: len(v.rules) == 1 and v.hb["reason"] == "schedule_block",
                       "the decision at the network time blocks")
        assert v.messages[-2:] == [NOTICE, "時段外 → 斷網"], f"the log's end: {v.messages}"
        asked = len(server.asked)
        time.sleep(3)
        h.sim.check(lambda v: len(v.rules) == 1 and v.messages.count(NOTICE) == 1,
                    "the rule stays and the notice is written once")
        assert len(server.asked) == asked, "the guard asked the time server while blocking"
    finally:
        server.close()
