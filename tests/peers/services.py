#!/usr/bin/env python3
"""A stand-in for the online services, for the tests of the online-services client.

It speaks the client's frame stream over TCP (framed JSON with a binary tail) and its NAT datagrams over UDP, with
small in-memory versions of the services: sign-in (device, e-mail, register, resume, sign-out), friends, presence,
parties, sessions with NAT pairs ("nat.punch" to both sides, relaying type 6 datagrams on as type 7), dedicated
servers, matchmaking ("match.found"), stats, leaderboards, achievements and cloud files kept as frame tails.

Start: python3 services.py. It binds TCP and UDP on 127.0.0.1 with ports the system chooses, plus a TCP port whose
listen backlog is full and never accepted (a connect to it never ends), and prints one JSON line:
{"tcp": ..., "udp": ..., "stuck": ...}. It stops when its standard input closes or on SIGTERM.

Tests steer it with control frames ("op" beginning "control.") on a connection of their own; such connections are
left out of the faults and the log:
  control.set       faults and switches: withhold (list of ops never answered), corrupt (the next answer to a
                    client is broken: magic, version, flags, small, big, depth, array, addup), close_after (close a
                    client connection after N more frames), drop_rate and seed (close a client connection at random
                    on a frame), resume_error (the next auth.resume fails with that code), nat_error and nat_count
                    (the next N nat.connect fail with that code), drop_registrations, drop_punches (punch candidates
                    lead nowhere), force_relay, heartbeat (the interval a server registration answer gives),
                    patch (an object of op names to fields merged into those ops' answers)
  control.received  the frames clients sent since "since" (JSON objects plus "tailSize")
  control.notice    sends "notice" to the connections of "user" (0: every client connection)
  control.users     the signed-in users with their UDP endpoints, and how many datagrams the dead end got
"""

import json
import os
import random
import secrets
import selectors
import signal
import socket
import struct
import sys

LIMIT = 64 << 20


def encode_frame(obj, tail=b""):
    text = json.dumps(obj, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    return b"KS\x01\x00" + struct.pack("<II", 4 + len(text) + len(tail), len(text)) + text + tail


def broken_frame(kind):
    """A frame that breaks the stream in the way `kind` names."""
    good = encode_frame({"rid": 0, "ok": True})
    if kind == "magic":
        return b"XS" + good[2:]
    if kind == "version":
        return b"KS\x02" + good[3:]
    if kind == "flags":
        return b"KS\x01\x01" + good[4:]
    if kind == "small":
        return b"KS\x01\x00" + struct.pack("<II", 3, 0)
    if kind == "big":
        return b"KS\x01\x00" + struct.pack("<II", LIMIT + 1, 0)
    if kind == "depth":
        text = b'{"a":' + ("[" * 24).encode() + ("]" * 24).encode() + b"}"
        return b"KS\x01\x00" + struct.pack("<II", 4 + len(text), len(text)) + text
    if kind == "array":
        text = b"[1,2]"
        return b"KS\x01\x00" + struct.pack("<II", 4 + len(text), len(text)) + text
    if kind == "addup":
        text = b"{}"
        return b"KS\x01\x00" + struct.pack("<II", 4 + len(text), len(text) + 1) + text
    return good


def hex_key():
    return secrets.token_hex(8)


def fmt(addr):
    return "%s:%d" % addr


def ip_value(text):
    a, b, c, d = (int(x) for x in text.split("."))
    return a << 24 | b << 16 | c << 8 | d


def ip_text(value):
    return "%d.%d.%d.%d" % (value >> 24, (value >> 16) & 255, (value >> 8) & 255, value & 255)


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.inbuf = bytearray()
        self.outbuf = bytearray()
        self.user = 0
        self.control = False
        self.closing = False


class User:
    def __init__(self, uid, name):
        self.uid = uid
        self.name = name
        self.token = ""
        self.nat_key = ""
        self.udp_public = None
        self.udp_local = None
        self.presence = {"status": "offline", "activity": ""}
        self.friends = set()
        self.incoming = set()
        self.stats = {}
        self.achievements = {}
        self.cloud = {}
        self.party = 0


class Services:
    def __init__(self):
        self.sel = selectors.DefaultSelector()
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.tcp.bind(("127.0.0.1", 0))
        self.tcp.listen(128)
        self.tcp.setblocking(False)
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 0))
        self.udp.setblocking(False)
        # Punches sent here go nowhere: the candidates of "drop_punches".
        self.blackhole = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.blackhole.bind(("127.0.0.1", 0))
        self.stuck = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.stuck.bind(("127.0.0.1", 0))
        self.stuck.listen(0)
        self.fillers = []
        for _ in range(3):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            filler.connect_ex(self.stuck.getsockname())
            self.fillers.append(filler)
        self.sel.register(self.tcp, selectors.EVENT_READ, "listen")
        self.sel.register(self.udp, selectors.EVENT_READ, "udp")
        try:
            self.sel.register(sys.stdin, selectors.EVENT_READ, "stdin")
        except (OSError, ValueError):
            pass  # not a pipe (a file or /dev/null): runs until SIGTERM
        self.conns = {}
        self.users = {}
        self.by_device = {}
        self.by_email = {}
        self.by_token = {}
        self.by_nat_key = {}
        self.next_user = 1000
        self.parties = {}
        self.next_party = 1
        self.sessions = {}
        self.next_session = 1
        self.pairs = {}
        self.next_pair = 1
        self.servers = {}
        self.next_server = 1
        self.boards = {}
        self.received = []
        self.faults = {}
        self.random = random.Random(1)
        self.answering = ""
        self.blackhole_count = 0
        self.sel.register(self.blackhole, selectors.EVENT_READ, "blackhole")
        self.running = True

    # ---- plumbing

    def ports(self):
        return {"tcp": self.tcp.getsockname()[1], "udp": self.udp.getsockname()[1],
                "stuck": self.stuck.getsockname()[1]}

    def run(self):
        print(json.dumps(self.ports()), flush=True)
        while self.running:
            for key, events in self.sel.select(0.5):
                if key.data == "listen":
                    self.accept()
                elif key.data == "udp":
                    self.read_udp()
                elif key.data == "blackhole":
                    self.blackhole.recvfrom(2048)
                    self.blackhole_count += 1
                elif key.data == "stdin":
                    if not os.read(sys.stdin.fileno(), 4096):
                        self.running = False
                else:
                    conn = key.data
                    if events & selectors.EVENT_READ:
                        self.read_conn(conn)
                    if conn.sock.fileno() >= 0 and events & selectors.EVENT_WRITE:
                        self.flush(conn)

    def accept(self):
        while True:
            try:
                sock, _ = self.tcp.accept()
            except BlockingIOError:
                return
            sock.setblocking(False)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn = Conn(sock)
            self.conns[sock] = conn
            self.sel.register(sock, selectors.EVENT_READ, conn)

    def close(self, conn):
        if conn.sock.fileno() < 0:
            return
        self.sel.unregister(conn.sock)
        del self.conns[conn.sock]
        conn.sock.close()

    def send_bytes(self, conn, data):
        if conn.sock.fileno() < 0:
            return
        conn.outbuf += data
        self.flush(conn)

    def flush(self, conn):
        try:
            while conn.outbuf:
                sent = conn.sock.send(conn.outbuf)
                del conn.outbuf[:sent]
        except BlockingIOError:
            pass
        except OSError:
            self.close(conn)
            return
        if conn.closing and not conn.outbuf:
            self.close(conn)
            return
        self.sel.modify(conn.sock, selectors.EVENT_READ | (selectors.EVENT_WRITE if conn.outbuf else 0), conn)

    def send(self, conn, obj, tail=b""):
        corrupt = self.faults.get("corrupt")
        if corrupt and not conn.control:
            self.faults.pop("corrupt")
            self.send_bytes(conn, broken_frame(corrupt))
            return
        self.send_bytes(conn, encode_frame(obj, tail))

    def notify(self, uid, notice):
        for conn in list(self.conns.values()):
            if not conn.control and (uid == 0 or conn.user == uid):
                self.send(conn, notice)

    def read_conn(self, conn):
        try:
            data = conn.sock.recv(1 << 16)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if not data:
            self.close(conn)
            return
        conn.inbuf += data
        while len(conn.inbuf) >= 8 and conn.sock.fileno() >= 0:
            if conn.inbuf[:4] != b"KS\x01\x00":
                self.close(conn)
                return
            body, jlen = struct.unpack_from("<II", conn.inbuf, 4)
            if body < 4 or body > LIMIT or jlen > body - 4:
                self.close(conn)
                return
            if len(conn.inbuf) < 8 + body:
                return
            text = bytes(conn.inbuf[12:12 + jlen])
            tail = bytes(conn.inbuf[12 + jlen:8 + body])
            del conn.inbuf[:8 + body]
            try:
                obj = json.loads(text.decode("utf-8"))
            except ValueError:
                self.close(conn)
                return
            self.on_frame(conn, obj, tail)

    # ---- requests

    def on_frame(self, conn, obj, tail):
        op = obj.get("op", "")
        rid = obj.get("rid", 0)
        if op.startswith("control."):
            conn.control = True
            handler = getattr(self, "control_" + op[8:], None)
            self.answer(conn, rid, handler(obj) if handler else ("unknown_op", "there is no control " + op))
            return
        logged = dict(obj)
        logged["tailSize"] = len(tail)
        self.received.append(logged)
        close_after = self.faults.get("close_after")
        if close_after is not None:
            close_after -= 1
            self.faults["close_after"] = close_after
            if close_after <= 0:
                self.faults.pop("close_after")
                self.close(conn)
                return
        if self.faults.get("drop_rate") and self.random.random() < self.faults["drop_rate"]:
            self.close(conn)
            return
        if op in self.faults.get("withhold", []):
            return
        self.answering = op
        handler = getattr(self, "op_" + op.replace(".", "_"), None)
        if handler is None:
            self.answer(conn, rid, ("unknown_op", "there is no operation " + op))
            return
        result = handler(conn, obj, tail)
        if result is not None:
            self.answer(conn, rid, result)

    def answer(self, conn, rid, result):
        """`result` is a dict of answer fields (ok), a (dict, tail) pair, or an (error, message) pair of texts."""
        tail = b""
        if isinstance(result, tuple) and isinstance(result[0], str):
            obj = {"ok": False, "error": result[0], "message": result[1]}
        elif isinstance(result, tuple):
            obj, tail = dict(result[0]), result[1]
            obj["ok"] = True
        else:
            obj = dict(result)
            obj["ok"] = True
        obj["rid"] = rid
        patch = self.faults.get("patch", {}).get(self.answering)
        if patch:
            obj.update(patch)
        self.send(conn, obj, tail)

    def me(self, conn):
        return self.users.get(conn.user)

    def sign_in(self, conn, user):
        for other in list(self.conns.values()):
            if other is not conn and other.user == user.uid and not other.control:
                self.send(other, {"ev": "auth.replaced"})
                other.user = 0
        conn.user = user.uid
        if not user.token:
            user.token = secrets.token_hex(16)
            self.by_token[user.token] = user.uid
        if user.nat_key:
            self.by_nat_key.pop(user.nat_key, None)
        user.nat_key = hex_key()
        self.by_nat_key[user.nat_key] = user.uid
        user.presence["status"] = "online"
        return {"user": user.uid, "name": user.name, "token": user.token, "natKey": user.nat_key,
                "udpPort": self.udp.getsockname()[1]}

    def new_user(self, name):
        uid = self.next_user
        self.next_user += 1
        user = User(uid, name)
        self.users[uid] = user
        return user

    def check_proto(self, obj):
        if obj.get("proto") != 1:
            return ("unsupported_protocol", "this protocol version is not spoken here")
        return None

    def op_auth_device(self, conn, obj, tail):
        refused = self.check_proto(obj)
        if refused:
            return refused
        device = obj.get("device", "")
        uid = self.by_device.get(device)
        user = self.users[uid] if uid else self.new_user(obj.get("name", "Player"))
        self.by_device[device] = user.uid
        if obj.get("name"):
            user.name = obj["name"]
        return self.sign_in(conn, user)

    def op_auth_register(self, conn, obj, tail):
        refused = self.check_proto(obj)
        if refused:
            return refused
        email = obj.get("email", "")
        if email in self.by_email:
            return ("email_taken", "an account with that e-mail exists")
        user = self.new_user(obj.get("name", "Player"))
        self.by_email[email] = (obj.get("password", ""), user.uid)
        return self.sign_in(conn, user)

    def op_auth_login(self, conn, obj, tail):
        refused = self.check_proto(obj)
        if refused:
            return refused
        password, uid = self.by_email.get(obj.get("email", ""), (None, 0))
        if uid == 0 or password != obj.get("password"):
            return ("invalid_credentials", "wrong e-mail or password")
        return self.sign_in(conn, self.users[uid])

    def op_auth_resume(self, conn, obj, tail):
        error = self.faults.pop("resume_error", None)
        if error:
            return (error, "your session has ended (" + error + ")")
        uid = self.by_token.get(obj.get("token", ""))
        if not uid:
            return ("invalid_token", "that session is unknown")
        return self.sign_in(conn, self.users[uid])

    def op_auth_logout(self, conn, obj, tail):
        uid = self.by_token.pop(obj.get("token", ""), 0)
        if uid:
            self.users[uid].token = ""
            self.users[uid].presence["status"] = "offline"
        conn.user = 0
        return {}

    def op_ping(self, conn, obj, tail):
        return {}

    def op_echo(self, conn, obj, tail):
        return ({"value": obj.get("value")}, tail)

    def needs_user(fn):
        def wrapped(self, conn, obj, tail):
            user = self.me(conn)
            if user is None:
                return ("not_signed_in", "sign in first")
            return fn(self, conn, obj, tail, user)
        return wrapped

    def target(self, obj):
        uid = obj.get("user")
        if not isinstance(uid, int) or uid not in self.users:
            return None
        return self.users[uid]

    @needs_user
    def op_friends_list(self, conn, obj, tail, user):
        friends = [{"user": f, "name": self.users[f].name, "state": "friend",
                    "status": self.users[f].presence["status"], "activity": self.users[f].presence["activity"]}
                   for f in sorted(user.friends)]
        friends += [{"user": f, "name": self.users[f].name, "state": "incoming"} for f in sorted(user.incoming)]
        friends += [{"user": u.uid, "name": u.name, "state": "outgoing"}
                    for u in self.users.values() if user.uid in u.incoming]
        return {"friends": friends, "incoming": sorted(user.incoming)}

    @needs_user
    def op_friends_request(self, conn, obj, tail, user):
        other = self.target(obj)
        if other is None and "name" in obj:
            other = next((u for u in self.users.values() if u.name == obj["name"]), None)
        if other is None or other is user:
            return ("unknown_user", "no such user")
        other.incoming.add(user.uid)
        self.notify(other.uid, {"ev": "friends.request", "user": user.uid, "name": user.name})
        return {"user": other.uid}

    @needs_user
    def op_friends_accept(self, conn, obj, tail, user):
        other = self.target(obj)
        if other is None or other.uid not in user.incoming:
            return ("no_request", "no friend request from that user")
        user.incoming.discard(other.uid)
        user.friends.add(other.uid)
        other.friends.add(user.uid)
        self.notify(other.uid, {"ev": "friends.accepted", "user": user.uid, "name": user.name})
        return {}

    @needs_user
    def op_friends_reject(self, conn, obj, tail, user):
        other = self.target(obj)
        user.incoming.discard(other.uid if other else 0)
        return {}

    @needs_user
    def op_friends_remove(self, conn, obj, tail, user):
        other = self.target(obj)
        if other:
            user.friends.discard(other.uid)
            other.friends.discard(user.uid)
        return {}

    @needs_user
    def op_friends_chat(self, conn, obj, tail, user):
        other = self.target(obj)
        if other is None or other.uid not in user.friends:
            return ("not_friends", "you can only chat with friends")
        self.notify(other.uid, {"ev": "friends.chat", "user": user.uid, "name": user.name,
                                "text": obj.get("text", "")})
        return {}

    @needs_user
    def op_user_rename(self, conn, obj, tail, user):
        name = obj.get("name", "")
        if not isinstance(name, str) or not 2 <= len(name) <= 200:
            return ("bad_name", "that name cannot be used")
        user.name = name
        return {"name": name}

    @needs_user
    def op_user_find(self, conn, obj, tail, user):
        text = obj.get("name", "")
        return {"users": [{"user": u.uid, "name": u.name} for u in self.users.values() if text in u.name]}

    @needs_user
    def op_presence_set(self, conn, obj, tail, user):
        user.presence = {"status": obj.get("status", ""), "activity": obj.get("activity", "")}
        for friend in user.friends:
            self.notify(friend, {"ev": "presence", "user": user.uid, **user.presence})
        return {}

    @needs_user
    def op_presence_get(self, conn, obj, tail, user):
        return {"presence": [dict(user=u, **self.users[u].presence) for u in obj.get("users", []) if u in self.users]}

    def party_of(self, user):
        return self.parties.get(user.party)

    def party_view(self, party_id):
        party = self.parties[party_id]
        return {"party": party_id, "leader": party["leader"], "members": sorted(party["members"]),
                "attributes": party["attributes"]}

    @needs_user
    def op_party_create(self, conn, obj, tail, user):
        party_id = self.next_party
        self.next_party += 1
        self.parties[party_id] = {"leader": user.uid, "members": {user.uid}, "invited": set(), "attributes": {}}
        user.party = party_id
        return self.party_view(party_id)

    @needs_user
    def op_party_get(self, conn, obj, tail, user):
        return self.party_view(user.party) if self.party_of(user) else {"party": 0}

    @needs_user
    def op_party_leave(self, conn, obj, tail, user):
        party = self.party_of(user)
        if party:
            party["members"].discard(user.uid)
            user.party = 0
        return {}

    @needs_user
    def op_party_invite(self, conn, obj, tail, user):
        party, other = self.party_of(user), self.target(obj)
        if not other:
            return ("no_party", "no party or no such user")
        if not party:  # inviting without a party makes one, led by the inviter
            self.op_party_create(conn, obj, tail)
            party = self.party_of(user)
        party["invited"].add(other.uid)
        self.notify(other.uid, {"ev": "party.invite", "party": user.party, "user": user.uid, "name": user.name})
        return {}

    @needs_user
    def op_party_kick(self, conn, obj, tail, user):
        party, other = self.party_of(user), self.target(obj)
        if not party or party["leader"] != user.uid or not other:
            return ("not_leader", "only the leader kicks")
        party["members"].discard(other.uid)
        other.party = 0
        return {}

    @needs_user
    def op_party_promote(self, conn, obj, tail, user):
        party, other = self.party_of(user), self.target(obj)
        if not party or party["leader"] != user.uid or not other or other.uid not in party["members"]:
            return ("not_leader", "only the leader promotes a member")
        party["leader"] = other.uid
        return {}

    @needs_user
    def op_party_join(self, conn, obj, tail, user):
        party = self.parties.get(obj.get("party"))
        if not party or user.uid not in party["invited"]:
            return ("not_invited", "no invitation to that party")
        party["members"].add(user.uid)
        user.party = obj["party"]
        return self.party_view(user.party)

    @needs_user
    def op_party_decline(self, conn, obj, tail, user):
        party = self.parties.get(obj.get("party"))
        if party:
            party["invited"].discard(user.uid)
        return {}

    @needs_user
    def op_party_chat(self, conn, obj, tail, user):
        party = self.party_of(user)
        if not party:
            return ("no_party", "not in a party")
        for member in party["members"] - {user.uid}:
            self.notify(member, {"ev": "party.chat", "user": user.uid, "name": user.name,
                                 "text": obj.get("text", "")})
        return {}

    @needs_user
    def op_party_set(self, conn, obj, tail, user):
        party = self.party_of(user)
        if not party:
            return ("no_party", "not in a party")
        party["attributes"] = obj.get("attributes", {})
        return {}

    @needs_user
    def op_session_create(self, conn, obj, tail, user):
        sid = "s%d" % self.next_session
        self.next_session += 1
        session = {k: v for k, v in obj.items() if k not in ("op", "rid")}
        session["host"] = user.uid
        self.sessions[sid] = session
        return {"session": sid}

    @needs_user
    def op_session_find(self, conn, obj, tail, user):
        found = [dict(session=sid, **s) for sid, s in self.sessions.items()
                 if s.get("public", True) and all(s.get(k) == v for k, v in obj.items() if k not in ("op", "rid"))]
        return {"sessions": found}

    @needs_user
    def op_session_update(self, conn, obj, tail, user):
        session = self.sessions.get(obj.get("session"))
        if not session or session["host"] != user.uid:
            return ("unknown_session", "no such session of yours")
        session.update({k: v for k, v in obj.items() if k not in ("op", "rid", "session")})
        return {}

    @needs_user
    def op_session_destroy(self, conn, obj, tail, user):
        sid = obj.get("session")
        if sid not in self.sessions:
            return ("unknown_session", "no such session")
        del self.sessions[sid]
        for pair_id, pair in list(self.pairs.items()):
            if pair["session"] == sid:
                self.close_pair(pair_id)
        return {}

    @needs_user
    def op_session_invite(self, conn, obj, tail, user):
        other = self.target(obj)
        if not other:
            return ("unknown_user", "no such user")
        self.notify(other.uid, {"ev": "session.invite", "session": obj.get("session"), "user": user.uid})
        return {}

    @needs_user
    def op_session_join(self, conn, obj, tail, user):
        sid = obj.get("session")
        session = self.sessions.get(sid)
        if not session:
            return ("unknown_session", "no such session")
        if session.get("nat"):
            return {"session": sid, "nat": True, "host": session["host"]}
        return {"session": sid, "address": session.get("address", "127.0.0.1"), "port": session.get("port", 0)}

    @needs_user
    def op_nat_connect(self, conn, obj, tail, user):
        sid = obj.get("session")
        session = self.sessions.get(sid)
        if not session:
            return ("unknown_session", "no such session")
        if self.faults.get("nat_count", 0) > 0:
            self.faults["nat_count"] -= 1
            return (self.faults.get("nat_error", "host_not_registered"), "not registered yet")
        host = self.users[session["host"]]
        if user.udp_public is None:
            return ("not_registered", "register your UDP side first")
        if host.udp_public is None:
            return ("host_not_registered", "the host has not registered its UDP side")
        pair_id = self.next_pair
        self.next_pair += 1
        pair = {"session": sid, "host": host.uid, "joiner": user.uid, "relayKey": hex_key(), "punchToken": hex_key(),
                "relay": {}}
        self.pairs[pair_id] = pair
        for me, peer, role in ((host, user, "host"), (user, host, "joiner")):
            public, local = fmt(peer.udp_public), fmt(peer.udp_local)
            if self.faults.get("drop_punches"):
                public = local = fmt(self.blackhole.getsockname())
            self.notify(me.uid, {"ev": "nat.punch", "pair": pair_id, "peer": peer.uid, "peerName": peer.name,
                                 "session": sid, "role": role, "relayKey": pair["relayKey"],
                                 "punchToken": pair["punchToken"], "public": public, "local": local,
                                 "forceRelay": bool(self.faults.get("force_relay"))})
        return {"pair": pair_id}

    def close_pair(self, pair_id):
        pair = self.pairs.pop(pair_id)
        for uid in (pair["host"], pair["joiner"]):
            self.notify(uid, {"ev": "nat.closed", "pair": pair_id})

    @needs_user
    def op_match_start(self, conn, obj, tail, user):
        self.send(conn, {"rid": obj.get("rid", 0), "ok": True})
        self.notify(user.uid, {"ev": "match.found", "match": "m%d" % user.uid, "mode": obj.get("mode", ""),
                               "region": obj.get("region", "")})
        return None

    @needs_user
    def op_match_cancel(self, conn, obj, tail, user):
        return {}

    @needs_user
    def op_stats_write(self, conn, obj, tail, user):
        user.stats.update(obj.get("stats", {}))
        return {}

    @needs_user
    def op_stats_get(self, conn, obj, tail, user):
        other = self.target(obj) if "user" in obj else user
        return {"user": other.uid, "stats": other.stats} if other else ("unknown_user", "no such user")

    @needs_user
    def op_leaderboard_write(self, conn, obj, tail, user):
        board = self.boards.setdefault(obj.get("board", ""), {})
        board[user.uid] = max(board.get(user.uid, float("-inf")), obj.get("score", 0))
        return {}

    @needs_user
    def op_leaderboard_read(self, conn, obj, tail, user):
        board = self.boards.get(obj.get("board", ""), {})
        rows = sorted(board.items(), key=lambda row: (-row[1], row[0]))
        if obj.get("friends"):
            rows = [r for r in rows if r[0] in user.friends or r[0] == user.uid]
        ranked = [{"rank": i + 1, "user": u, "name": self.users[u].name, "score": s} for i, (u, s) in enumerate(rows)]
        count = obj.get("count", 10)
        if obj.get("around"):
            mine = next((i for i, r in enumerate(ranked) if r["user"] == user.uid), 0)
            start = max(0, mine - count // 2)
        else:
            start = max(0, obj.get("start", 0))
        return {"rows": ranked[start:start + count]}

    ACHIEVEMENTS = [{"id": "first_win", "name": "First win"}, {"id": "ten_matches", "name": "Ten matches"}]

    @needs_user
    def op_achievements_defs(self, conn, obj, tail, user):
        return {"achievements": self.ACHIEVEMENTS}

    @needs_user
    def op_achievements_get(self, conn, obj, tail, user):
        return {"achievements": [dict(id=k, **v) for k, v in sorted(user.achievements.items())]}

    @needs_user
    def op_achievements_write(self, conn, obj, tail, user):
        entry = user.achievements.setdefault(obj.get("id", ""), {"progress": 0.0, "unlocked": False})
        entry["progress"] = obj.get("progress", 0.0)
        entry["unlocked"] = entry["unlocked"] or entry["progress"] >= 1.0
        return {"unlocked": entry["unlocked"]}

    @needs_user
    def op_achievements_unlock(self, conn, obj, tail, user):
        user.achievements[obj.get("id", "")] = {"progress": 1.0, "unlocked": True}
        return {}

    @needs_user
    def op_cloud_list(self, conn, obj, tail, user):
        return {"files": [{"name": n, "size": len(b)} for n, b in sorted(user.cloud.items())]}

    @needs_user
    def op_cloud_write(self, conn, obj, tail, user):
        user.cloud[obj.get("name", "")] = tail
        return {"size": len(tail)}

    @needs_user
    def op_cloud_read(self, conn, obj, tail, user):
        name = obj.get("name", "")
        if name not in user.cloud:
            return ("not_found", "no such cloud file")
        return ({"name": name, "size": len(user.cloud[name])}, user.cloud[name])

    @needs_user
    def op_cloud_delete(self, conn, obj, tail, user):
        return {} if user.cloud.pop(obj.get("name", ""), None) is not None else ("not_found", "no such cloud file")

    def op_server_register(self, conn, obj, tail):
        if not obj.get("key"):
            return ("bad_key", "a server key is needed")
        server_id = self.next_server
        self.next_server += 1
        self.servers[server_id] = obj
        answer = {"server": server_id}
        if "heartbeat" in self.faults:
            answer["heartbeat"] = self.faults["heartbeat"]
        return answer

    def op_server_heartbeat(self, conn, obj, tail):
        return {}

    def op_server_verify(self, conn, obj, tail):
        return {"valid": bool(obj.get("ticket"))}

    def op_server_matchEnd(self, conn, obj, tail):
        return {}

    def op_monitor_snapshot(self, conn, obj, tail):
        return {"connections": sum(1 for c in self.conns.values() if not c.control)}

    def op_admin_shutdown(self, conn, obj, tail):
        return ("forbidden", "not here")

    # ---- control

    def control_set(self, obj):
        for key, value in obj.items():
            if key in ("op", "rid"):
                continue
            if key == "seed":
                self.random = random.Random(value)
            elif value is None:
                self.faults.pop(key, None)
            else:
                self.faults[key] = value
        return {}

    def control_received(self, obj):
        return {"frames": self.received[obj.get("since", 0):], "count": len(self.received)}

    def control_notice(self, obj):
        self.notify(obj.get("user", 0), obj.get("notice", {}))
        return {}

    def control_users(self, obj):
        return {"users": [{"user": u.uid, "name": u.name, "udp": fmt(u.udp_public) if u.udp_public else ""}
                          for u in self.users.values()], "blackhole": self.blackhole_count}

    # ---- UDP

    def read_udp(self):
        for _ in range(512):
            try:
                data, sender = self.udp.recvfrom(2048)
            except BlockingIOError:
                return
            if len(data) < 8 or data[:3] != b"KN\x01":
                continue
            kind = data[3]
            if kind == 1 and len(data) >= 18:
                self.on_register(data, sender)
            elif kind == 6 and len(data) >= 16:
                self.on_relay(data, sender)

    def on_register(self, data, sender):
        if self.faults.get("drop_registrations"):
            return
        uid = self.by_nat_key.get(data[4:12].hex())
        if not uid:
            return
        user = self.users[uid]
        local_ip, local_port = struct.unpack_from("<IH", data, 12)
        user.udp_public = sender
        user.udp_local = (ip_text(local_ip), local_port)
        self.udp.sendto(b"KN\x01\x02" + struct.pack("<IH", ip_value(sender[0]), sender[1]), sender)

    def on_relay(self, data, sender):
        pair_id = struct.unpack_from("<I", data, 4)[0]
        pair = self.pairs.get(pair_id)
        if not pair or data[8:16].hex() != pair["relayKey"]:
            return
        members = [pair["host"], pair["joiner"]]
        me = next((uid for uid in members if self.users[uid].udp_public == sender), None)
        if me is None:
            return
        pair["relay"][me] = sender
        other = members[1] if me == members[0] else members[0]
        payload = data[16:]
        target = pair["relay"].get(other) or self.users[other].udp_public
        if payload and target:
            self.udp.sendto(b"KN\x01\x07" + struct.pack("<I", pair_id) + payload, target)


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    Services().run()


if __name__ == "__main__":
    main()
