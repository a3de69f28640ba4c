#!/usr/bin/env python3
"""A stand-in for the tax authority's e-Arsiv portal, on loopback, for the e-Arsiv tests.

It speaks only what the program relies on: a signed-in page whose address carries the session
token, and the command endpoint "/earsiv-services/dispatch" that takes the form fields cmd,
callid, pageName, token and jp. It creates drafts (EARSIV_PORTAL_FATURA_OLUSTUR), shows approved
invoices (EARSIV_PORTAL_FATURA_GOSTER) and refuses what the portal refuses: a buyer registered for
e-Fatura, a wrong session, an unknown command, an invoice that is not approved.

Control endpoints for the tests (never part of the portal):
  GET /control/state            drafts and every command request received, as JSON
  GET /control/hold             hold the answers of the next commands until released
  GET /control/release          answer the held commands now
  GET /control/approve?ettn=X   the user approved draft X on the portal

It listens on port 0 and prints "PORT <n>" as its first line. Both 127.0.0.1 and localhost reach
it, which gives the tests two origins on one server.
"""

import html
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

TOKEN = "oturum-7f3a"
E_FATURA_USERS = {"9990000001"}
CREATED = "Faturanız başarıyla oluşturulmuştur. Düzenlenen Belgeler menüsünden faturanıza ulaşabilirsiniz."

lock = threading.Lock()
drafts = {}  # uuid -> the draft's JSON text
approved = set()
requests = []
holding = False
held = []  # (answer now, answered) per held command, in the order they came


def refusal(text):
    return {"error": "1", "messages": [{"type": "4", "text": text}]}


def invoice_page(uuid, draft):
    buyer = draft.get("aliciUnvan") or (draft.get("aliciAdi", "") + " " + draft.get("aliciSoyadi", ""))
    rows = "".join(
        "<tr><td>{}</td><td>{}</td><td>{}</td></tr>".format(
            html.escape(str(line.get("malHizmet", ""))), line.get("miktar", ""),
            line.get("malHizmetTutari", "")) for line in draft.get("malHizmetTable", []))
    # A script and a remote image the printed invoice must not run or load.
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<style type=\"text/css\">h1{color:#1d4ed8;font-family:sans-serif} td{border:1px solid #999;padding:4px}</style>"
            "<title>e-Arşiv Fatura</title></head><body class=\"fatura\">"
            "<h1>e-Arşiv Fatura</h1><p id=\"ettn\">ETTN: " + html.escape(uuid) + "</p>"
            "<p id=\"alici\">Sayın " + html.escape(buyer.strip()) + "</p>"
            "<p id=\"betik\">Betik çalışmadı</p>"
            "<script>document.getElementById('betik').textContent='BETIK CALISTI';</script>"
            "<img src=\"http://uzak-sunucu.invalid/iz.png\" alt=\"\">"
            "<table>" + rows + "</table><p>Ödenecek: " + html.escape(str(draft.get("odenecekTutar", ""))) +
            " TL</p></body></html>")


def dispatch(fields):
    form = dict(fields)
    if form.get("token") != TOKEN:
        return refusal("Oturum zaman aşımına uğradı, tekrar giriş yapın")
    try:
        arguments = json.loads(form.get("jp", ""))
    except ValueError:
        return refusal("Geçersiz istek")
    command = form.get("cmd")
    if command == "EARSIV_PORTAL_FATURA_OLUSTUR" and form.get("pageName") == "RG_BASITFATURA":
        uuid = arguments.get("faturaUuid", "")
        if arguments.get("vknTckn") in E_FATURA_USERS:
            return refusal(arguments["vknTckn"] + " vergi numaralı alıcı e-Fatura kullanıcısıdır. "
                           "e-Arşiv fatura düzenlenemez.")
        with lock:
            # One draft per invoice UUID: a repeated UUID names the draft that already exists.
            drafts.setdefault(uuid, arguments)
        return {"data": CREATED, "metadata": {"optime": "20260101120000"}}
    if command == "EARSIV_PORTAL_FATURA_GOSTER" and form.get("pageName") == "RG_TASLAKLAR":
        uuid = arguments.get("ettn", "")
        with lock:
            draft = drafts.get(uuid)
            ok = draft is not None and uuid in approved and arguments.get("onayDurumu") == "Onaylandı"
        if not ok:
            return refusal("Onaylanmış fatura bulunamadı")
        return {"data": invoice_page(uuid, draft)}
    return refusal("Tanımsız komut")


SIGNED_IN_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>e-Arşiv Portal</title></head>
<body><h1>e-Arşiv Portal (deneme)</h1>
<a id="away" href="http://localhost:{port}/index.jsp?token={token}">Başka site</a>
<a id="same" href="/menu.jsp">Menü</a>
<script>
  // A page script that tries to answer on the program's channel: it must not reach it.
  window.sahteKanal = typeof KalvorenGib;
  try {{ KalvorenGib.postMessage('{{"callid":"x","body":"{{}}"}}'); }} catch (e) {{}}
</script>
</body></html>"""


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json; charset=utf-8", headers=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        global holding
        url = urlsplit(self.path)
        query = dict(parse_qsl(url.query))
        port = self.server.server_address[1]
        if url.path == "/":
            self.send(302, "", "text/plain", [("Location", "/index.jsp?token=" + TOKEN)])
        elif url.path == "/index.jsp":
            self.send(200, SIGNED_IN_PAGE.format(port=port, token=TOKEN), "text/html; charset=utf-8")
        elif url.path == "/menu.jsp":
            self.send(200, "<!DOCTYPE html><html><body><h1>Menü</h1></body></html>",
                      "text/html; charset=utf-8")
        elif url.path == "/control/state":
            with lock:
                state = {"drafts": list(drafts.keys()), "approved": sorted(approved),
                         "requests": list(requests)}
            self.send(200, json.dumps(state, ensure_ascii=False))
        elif url.path == "/control/hold":
            with lock:
                holding = True
            self.send(200, "{}")
        elif url.path == "/control/release":
            with lock:
                holding = False
                waiting = list(held)
                held.clear()
            # Held commands are answered one after another, in the order they came.
            for go, answered in waiting:
                go.set()
                answered.wait(10)
            self.send(200, "{}")
        elif url.path == "/control/approve":
            with lock:
                approved.add(query.get("ettn", ""))
            self.send(200, "{}")
        else:
            self.send(404, "<html><body>Bulunamadı</body></html>", "text/html; charset=utf-8")

    def do_POST(self):
        url = urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        if url.path != "/earsiv-services/dispatch":
            self.send(404, "{}")
            return
        fields = parse_qsl(body, keep_blank_values=True)
        turn = None
        with lock:
            requests.append({"fields": [name for name, _ in fields], "form": dict(fields),
                             "contentType": self.headers.get("Content-Type", "")})
            if holding:
                turn = (threading.Event(), threading.Event())
                held.append(turn)
        if turn:
            turn[0].wait(60)
        answer = dispatch(fields)
        self.send(200, json.dumps(answer, ensure_ascii=False))
        if turn:
            turn[1].set()


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
