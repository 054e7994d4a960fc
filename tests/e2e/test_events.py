"""Agent events end to end: KestoOrder.exe under Wine, events sent by the agent simulator, the
acknowledgements recorded by the stand-in agent library, "Config.ini" afterwards, and what reached
the print worker (logged by it until printing exists)."""
import datetime
import json
import re
import unittest

from kesto_harness import ProgramFolder, read_ini, wait_until, write_ini
from ui_driver import UiDriver

TODAY = datetime.date.today().strftime("%Y%m%d")
YESTERDAY = (datetime.date.today() - datetime.timedelta(days=1)).strftime("%Y%m%d")
REGISTERED = {"Vestrim": "1234567890", "StoreId": "POS01"}
FAIL_MESSAGE = "장애접수를 진행해주시기 바랍니다."
REGISTER_CANCEL = 1028

PRINT_LINE = re.compile(r"\[CPrintCtrlProcess::PrintProcess\] EventType \[(\d+)\] Data \[(.*)\]$")


def print_requests(text):
    """(event id, data) of every request the print worker logged in text, data parsed when it is JSON."""
    out = []
    for line in text.split("\r\n"):
        m = PRINT_LINE.search(line)
        if m:
            try:
                data = json.loads(m.group(2))
            except (ValueError, RecursionError):
                data = m.group(2)
            out.append((int(m.group(1)), data))
    return out


class Session:
    """One running KestoOrder: sends events and returns what each one caused."""

    def __init__(self, f):
        self.f = f
        self.sentinels = 0

    def next_no(self):
        return int(self.f.config()["ORDER"]["LastNo"])

    def run(self, event_id, payload, *options):
        """Sends one event and waits until both workers are past it. Returns (SendData calls as
        (command, parsed data), print requests, new log text)."""
        f = self.f
        log_before, calls_before = len(f.log()), len(f.calls("SendData"))
        f.send_event(event_id, payload, *options)
        # Workers keep their order: once a print request sent after this event is logged by the
        # print worker, the event worker and the print worker are both done with this event.
        self.sentinels += 1
        marker = [{"sentinel": self.sentinels}]
        f.send_event(36102, marker)
        wait_until(lambda: (36102, marker) in print_requests(f.log()[log_before:]), timeout=20,
                   what="sentinel %d" % self.sentinels)
        text = f.log()[log_before:]
        sends = []
        for c in f.calls("SendData")[calls_before:]:
            try:
                sends.append((c["args"][0], json.loads(c["args"][1])))
            except ValueError:
                sends.append((c["args"][0], c["args"][1]))
        prints = [p for p in print_requests(text) if p != (36102, marker)]
        return sends, prints, text


def order(no, **fields):
    o = {"no": no, "serviceType": "PICKUP", "reserveFlag": "N", "sourceType": "KESTO",
         "courts": [{"courtNo": no + "-1", "name": "창가 1번"}]}
    o.update(fields)
    return o


def numbered(o, number):
    o = dict(o)
    o["waitNo"] = str(number)
    return o


def ack(o, status, number=None, delivery=False):
    """The acknowledgement object the agent must get for one order."""
    courts = []
    for c in o.get("courts", []):
        c = dict(c, status=status)
        if number is not None and not delivery:
            c["waitNo"] = str(number)
        courts.append(c)
    r = {"orderNo": o["no"], "status": status}
    if courts:
        r["courts"] = courts
    if number is None:
        r["billNo"] = "-"
    else:
        r["waitNo"] = str(number)
    return r


class OrderEventTest(unittest.TestCase):
    """Acknowledgements, wait numbers and forwarding, on one running program."""

    @classmethod
    def setUpClass(cls):
        cls.f = ProgramFolder(config={"POS": REGISTERED,
                                      "ORDER": {"StartNo": "1", "LastNo": "12", "LastDate": TODAY}})
        cls.f.start()
        cls.s = Session(cls.f)

    @classmethod
    def tearDownClass(cls):
        cls.f.stop()
        cls.f.cleanup()

    def script_agent(self, results):
        write_ini(self.f.path("Wiltan_IF.ini"), results)
        self.addCleanup(write_ini, self.f.path("Wiltan_IF.ini"), {})

    def test_acknowledged_orders(self):
        a, b = order("A1"), order("A2")
        dlv = order("D1", serviceType="DELIVERY", reserveFlag="N")
        rider = order("R1", subServiceType="DELIVERY")
        own = order("K1", waitNo="7")
        app = order("B1", sourceType="BAEMIN_APP", serviceType="DELIVERY")
        # (name, event, orders, command, reply for first number n, forwarded for n, numbers used)
        cases = [
            ("accepted", 36001, [a], "ACCEPTED", lambda n: [ack(a, "ACCEPTED", n)],
             lambda n: [(36001, [numbered(a, n)])], 1),
            ("accepted automatically", 36003, [a, b], "ACCEPTED_AUTO",
             lambda n: [ack(a, "ACCEPTED", n), ack(b, "ACCEPTED", n + 1)],
             lambda n: [(36003, [numbered(a, n), numbered(b, n + 1)])], 2),
            ("completed", 36002, [a], "COMPLETED", lambda n: [ack(a, "COMPLETED")],
             lambda n: [(36002, [a])], 0),
            ("delivery orders use numbers, courts get none, not forwarded", 36001, [dlv, a, rider], "ACCEPTED",
             lambda n: [ack(dlv, "ACCEPTED", n, True), ack(a, "ACCEPTED", n + 1), ack(rider, "ACCEPTED", n + 2, True)],
             lambda n: [(36001, [numbered(a, n + 1)])], 3),
            ("an order with its own number keeps it", 36001, [own], "ACCEPTED", lambda n: [ack(own, "ACCEPTED", n)],
             lambda n: [(36001, [own])], 1),
            ("only newly numbered orders go on", 36001, [own, a], "ACCEPTED",
             lambda n: [ack(own, "ACCEPTED", n), ack(a, "ACCEPTED", n + 1)],
             lambda n: [(36001, [numbered(a, n + 1)])], 2),
            ("delivery app orders are acknowledged, never printed", 36001, [a, app], "ACCEPTED",
             lambda n: [ack(a, "ACCEPTED", n), ack(app, "ACCEPTED", n + 1, True)], lambda n: [], 2),
            ("completed delivery app order", 36002, [app], "COMPLETED", lambda n: [ack(app, "COMPLETED")],
             lambda n: [], 0),
            ("no orders", 36001, [], "ACCEPTED", lambda n: [], lambda n: [(36001, [])], 0),
        ]
        for name, event, orders, command, reply, forwarded, used in cases:
            with self.subTest(name):
                n = self.s.next_no()
                sends, prints, log = self.s.run(event, orders)
                self.assertEqual(sends, [(command, reply(n))])
                self.assertEqual(prints, forwarded(n))
                self.assertEqual(self.s.next_no(), n + used)
                self.assertIn("[CEventCtrlProcess::EventProcess] EventInfo [%d], CurrentWaitNo [%d]" % (event, n), log)

    def test_unreadable_order_data_is_answered_failed(self):
        cases = [("not JSON", "this is not json"), ("cut short", '[{"no":"A1"'), ("empty", ""),
                 ("an object, not a list", {"no": "A1"}), ("a number", "5")]
        for name, payload in cases:
            for event in (36001, 36002, 36003):
                with self.subTest(name, event=event):
                    n = self.s.next_no()
                    sends, prints, log = self.s.run(event, payload)
                    self.assertEqual(sends, [("FAILED", [{"message": FAIL_MESSAGE}])])
                    self.assertEqual(prints, [])
                    self.assertEqual(self.s.next_no(), n)
                    self.assertIn("[CEventCtrlProcess::MakeSendJsonDataFormat] SetRecvDataLocal Fail, RecvData [", log)

    def test_orders_nested_deeper_than_any_event_are_answered_failed(self):
        def nested(depth):
            return "[" * depth + "]" * depth
        # The list of orders and an order are two levels; real orders reach six (courts, menus, options).
        cases = [("64 levels", 62, True), ("65 levels", 63, False), ("991 levels, logged small", 989, False)]
        for name, depth, taken in cases:
            with self.subTest(name):
                # Sent as text: Python's own JSON stops short of the deepest.
                text = json.dumps([order("N1", extra="@")], ensure_ascii=False).replace('"@"', nested(depth))
                o = order("N1")
                n = self.s.next_no()
                size_before = len(self.f.log().encode("cp949", "replace"))
                sends, prints, log = self.s.run(36001, text)
                if taken:
                    self.assertEqual(sends, [("ACCEPTED", [ack(o, "ACCEPTED", n)])])
                    # Forwarded; its styled text passes the log's excerpt, so it is not read back here.
                    self.assertEqual([event for event, _ in prints], [36001])
                    self.assertIn("... [cut: ", log)
                    self.assertNotIn("nested deeper", log)
                    continue
                self.assertEqual(sends, [("FAILED", [{"message": FAIL_MESSAGE}])])
                self.assertEqual(prints, [])
                self.assertEqual(self.s.next_no(), n)
                self.assertIn("bytes refused: nested deeper than 64 levels (at byte ", log)
                self.assertLess(len(self.f.log().encode("cp949", "replace")) - size_before, 64 * 1024)

    def test_orders_with_bad_parts_are_answered_for_what_can_be_read(self):
        good = order("G1")
        n = self.s.next_no()
        sends, prints, log = self.s.run(36001, [7, "text", good, {"no": "E1", "courts": ["x", {"courtNo": "c"}]}, {}])
        self.assertEqual(sends, [("ACCEPTED", [
            ack(good, "ACCEPTED", n),
            {"orderNo": "E1", "status": "ACCEPTED", "waitNo": str(n + 1),
             "courts": [{"courtNo": "c", "status": "ACCEPTED", "waitNo": str(n + 1)}]},
            {"orderNo": "", "status": "ACCEPTED", "waitNo": str(n + 2)}])])
        self.assertEqual(len(prints), 1)
        self.assertEqual([o.get("waitNo") for o in prints[0][1]], [str(n), str(n + 1), str(n + 2)])
        self.assertEqual(self.s.next_no(), n + 3)
        self.assertIn("SetRecvDataLocal Fail, Index [0:5]", log)
        self.assertIn("SetRecvDataLocal Court Fail, Index [0:2]", log)

    def test_refused_acknowledgement_forwards_nothing_and_its_numbers_are_not_given_again(self):
        a = order("X1")
        # A -1 comes from a present agent too (the binder's own -1 is for a missing export): the
        # numbers may have been shown, so they stay used.
        for name, results, refused, answer in [
                ("every SendData refused", {"Result": {"SendData": "0"}}, ("ACCEPTED", "COMPLETED"), 0),
                ("only ACCEPTED refused", {"SendData": {"ACCEPTED": "0"}}, ("ACCEPTED",), 0),
                ("ACCEPTED answered -1", {"SendData": {"ACCEPTED": "-1"}}, ("ACCEPTED",), -1)]:
            with self.subTest(name):
                self.script_agent(results)
                n = self.s.next_no()
                sends, prints, log = self.s.run(36001, [a])
                self.assertEqual(sends, [("ACCEPTED", [ack(a, "ACCEPTED", n)])])
                self.assertEqual(prints, [])
                self.assertIn("[CEventCtrlProcess::EventProcess] Call_SendData Fail [%d], EventType [36001]" % answer,
                              log)
                # The agent may have shown these numbers: the next order gets a new one.
                self.assertEqual(self.s.next_no(), n + 1)
                sends, prints, log = self.s.run(36002, [a])
                self.assertEqual(prints, [] if "COMPLETED" in refused else [(36002, [a])])
                write_ini(self.f.path("Wiltan_IF.ini"), {})
                sends, prints, log = self.s.run(36001, [a])
                self.assertEqual(sends, [("ACCEPTED", [ack(a, "ACCEPTED", n + 1)])])
                self.assertEqual(prints, [(36001, [numbered(a, n + 1)])])

    def test_other_events(self):
        plain = [order("P1")]
        app = [order("P2"), order("B2", sourceType="COUPANG_APP")]
        # (event, payload, forwarded, a log line it must write)
        cases = [
            (36004, plain, False, "[CEventCtrlProcess::EventProcess] Change menu condition."),
            (36005, plain, False, "[CEventCtrlProcess::EventProcess] Reset menu condition."),
            (36006, plain, True, "Push Print Queue EventType [36006]"),
            (36006, app, False, "IncludeHookingOrder Not Print... EventType [36006]"),
            (36101, plain, True, "Push Print Queue EventType [36101]"),
            (36101, app, False, "IncludeHookingOrder Not Print... EventType [36101]"),
            (36101, "not json", True, "[CEventCtrlProcess::IsIncludeHookingOrder] SetRecvDataLocal Fail"),
            (36102, plain, True, "Push Print Queue EventType [36102]"),
            (36103, app, True, "Push Print Queue EventType [36103]"),
            (36104, plain, True, "Push Print Queue EventType [36104]"),
            (36105, {"sales": [{"amt": 1000}]}, True, "Push Print Queue EventType [36105]"),
            (36000, plain, False, "[ERROR] [CEventCtrlProcess::EventProcess] EventID [36000] Not Support"),
            (36606, plain, False, "[ERROR] [CEventCtrlProcess::EventProcess] EventID [36606] Not Support"),
            (36603, "", False, "[CKestoOrderDlg::OnTrayMenuPrintSetting] Start Dlg"),
        ]
        for event, payload, forwarded, line in cases:
            with self.subTest(event=event, payload=payload):
                n = self.s.next_no()
                sends, prints, log = self.s.run(event, payload)
                self.assertEqual(sends, [])
                self.assertEqual(prints, [(event, payload)] if forwarded else [])
                self.assertIn(line, log)
                self.assertEqual(self.s.next_no(), n)
                if event == 36000:
                    self.assertNotIn("Event Type [36000] Success", log)

    def test_settings_push_writes_and_deletes_keys(self):
        write_ini(self.f.path("WILTAN_SHOPINFO.ini"), {"COMMON": {"shopname": "케스토 식당"}})
        config = self.f.config()
        config["STORE"] = {"Name": "옛 이름", "Tel": "021234567"}
        config["PRINT"] = {"Old": "1"}
        write_ini(self.f.path("Config.ini"), config)
        push = [{"section": "STORE", "key": "Name", "value": "새 이름"},
                {"section": "STORE", "key": "Tel", "value": "NULL"},
                {"section": "STORE", "key": "BizNo", "value": "123-45-67890"},
                {"section": "PRINT", "key": "NULL", "value": ""},
                {"section": "OPTION", "key": "DelBackup", "value": 1},
                {"key": "Orphan", "value": "x"}]
        sends, prints, log = self.s.run(36604, push)
        after = self.f.config()
        self.assertEqual(after["STORE"], {"Name": "새 이름", "BizNo": "123-45-67890"})
        self.assertNotIn("PRINT", after)
        self.assertEqual(after["OPTION"], {"DelBackup": "1"})
        self.assertEqual(after["POS"], REGISTERED)
        self.assertEqual((sends, prints), ([], []))
        self.assertIn("[CEventCtrlProcess::ThreadEventCtrlProcess] Event Type [36604] Success", log)


    def test_a_push_element_that_names_nothing_or_would_splice_lines_changes_nothing(self):
        config = self.f.config()
        config["PRINTER"] = {"PrintCnt": "2", "Printer1Name": "주방"}
        config["STORE"] = {"Name": "가게"}
        write_ini(self.f.path("Config.ini"), config)
        # (element, the warning it gets)
        cases = [
            ({"section": "PRINTER", "value": "2"}, "without key, ignored"),
            ({"section": "PRINTER", "key": None, "value": "2"}, "without key, ignored"),
            ({"key": "PrintCnt", "value": "2"}, "without section, ignored"),
            ({"section": "STORE", "key": "Memo", "value": "a\r\n[POS]\r\nVestrim=999"}, "refused: value holds CR, LF or NUL"),
            ({"section": "STORE", "key": "Memo", "value": "a\nb"}, "refused: value holds CR, LF or NUL"),
            ({"section": "STORE", "key": "Memo", "value": "a\u0000Vestrim=999"}, "refused: value holds CR, LF or NUL"),
            ({"section": "STORE", "key": "Me\rmo", "value": "1"}, "refused: key holds CR, LF or NUL"),
            ({"section": "ST\nORE", "key": "Memo", "value": "1"}, "refused: section holds CR, LF or NUL"),
            ({"section": "STORE", "key": "K=V", "value": "1"}, 'refused: key holds "="'),
            ({"section": "STORE", "key": "[POS]", "value": "1"}, 'refused: key begins with "["'),
            ({"section": "X]Y", "key": "A", "value": "1"}, 'refused: section holds "]"'),
        ]
        before = open(self.f.path("Config.ini"), "rb").read()
        # The element after the refused ones is taken as usual.
        push = [e for e, _ in cases] + [{"section": "STORE", "key": "Tel", "value": "021234567"}]
        sends, prints, log = self.s.run(36604, push)
        after = open(self.f.path("Config.ini"), "rb").read()
        self.assertEqual(after.replace(b"Tel=021234567\r\n", b""), before)
        self.assertEqual(self.f.config()["STORE"], {"Name": "가게", "Tel": "021234567"})
        for i, (element, warning) in enumerate(cases):
            self.assertIn("[WARN ] [CEventCtrlProcess::UpdateConfigFromJson] Index [%d] %s" % (i, warning), log,
                          element)
        self.assertEqual((sends, prints), ([], []))


class ProgramEventTest(unittest.TestCase):
    """Events that send the main window away: each one on its own program."""

    def folder(self):
        f = ProgramFolder(config={"POS": REGISTERED, "STORE": {"Name": "S"},
                                  "ORDER": {"StartNo": "1", "LastNo": "5", "LastDate": TODAY},
                                  "PRINTER": {"PrintCnt": "2"}})
        self.addCleanup(f.cleanup)
        f.start()
        return f

    def test_end_event_ends_the_program(self):
        f = self.folder()
        f.send_event(36602, "")
        self.assertEqual(f.wait_exit(), 0)
        log = f.log()
        self.assertIn("[CEventCtrlProcess::EventProcess] KestoOrder End Event...", log)
        self.assertIn("[CKestoOrderDlg::Msg_KestoorderEnd] Call", log)
        self.assertTrue(log.rstrip("\r\n").endswith("========== CSimpleLog STOP ==========="))

    def test_shop_events_reach_the_main_window(self):
        # (event, its line, the main window's handler, sections gone afterwards, keys gone afterwards,
        # [ORDER] Shop afterwards). The wait numbers stay; where [POS] loses the shop, [ORDER] Shop keeps
        # whose they are for its next login.
        cases = [
            (36605, "KestoOrder Logout Event...", "[CKestoOrderDlg::Msg_WiltanNewShop] Call",
             ("STORE", "POS"), (), "bsnum:1234567890"),
            (36600, "KestoOrder Shop Lock Event... ReStart Register Shop !!!", "[CKestoOrderDlg::Msg_WiltanNewShop] Call",
             (), ("Vestrim", "StoreId"), "bsnum:1234567890"),
            (36601, "KestoOrder Shop Update Event... Update Register Shop !!!",
             "[CKestoOrderDlg::Msg_WiltanUpdateShop] Call", (), (), None),
        ]
        for event, line, handler, sections, keys, shop in cases:
            with self.subTest(event=event):
                f = self.folder()
                # The silent re-registration of an update fails, so each event opens the registration window.
                write_ini(f.path("Wiltan_IF.ini"), {"Result": {"RegisterShopEx": "-1"}})
                f.end_agent()  # so the main window need not wait for the agent to end
                wait_until(lambda: not f.agent_running(), what="agent ended")
                f.send_event(event, "")
                f.wait_log(handler)
                self.assertIn("[CEventCtrlProcess::EventProcess] " + line, f.log())
                # The re-registration is cancelled in the window, which ends the program.
                ui = UiDriver(f)
                self.addCleanup(ui.close)
                ui.find()
                ui.click(REGISTER_CANCEL)
                f.wait_exit()
                config = f.config()
                for s in sections:
                    self.assertNotIn(s, config)
                for k in keys:
                    self.assertNotIn(k, config.get("POS", {}))
                self.assertEqual(config["PRINTER"], {"PrintCnt": "2"})
                numbers = {"StartNo": "1", "LastNo": "5", "LastDate": TODAY}
                self.assertEqual(config["ORDER"], dict(numbers, Shop=shop) if shop else numbers)
                self.assertEqual(f.calls("SendData"), [])


class WaitNumberDayTest(unittest.TestCase):
    """Wait numbers across restarts and days, and the workers' stop at exit."""

    def folder(self, order_keys):
        f = ProgramFolder(config={"POS": REGISTERED, "ORDER": order_keys})
        self.addCleanup(f.cleanup)
        return f

    def accept(self, s, no):
        sends, prints, log = s.run(36001, [order(no)])
        self.assertEqual(sends[0][0], "ACCEPTED")
        return int(sends[0][1][0]["waitNo"])

    def start(self, f, run):
        f.start(wait_for=None)
        f.wait_log("KestoAgentStartProcess Success", count=run)
        return Session(f)

    def test_same_day_restart_continues_and_a_new_day_restarts_at_start_no(self):
        f = self.folder({"StartNo": "3", "LastNo": "40", "LastDate": TODAY})
        s = self.start(f, 1)
        self.assertEqual([self.accept(s, "A"), self.accept(s, "B")], [40, 41])
        f.stop()
        s = self.start(f, 2)
        self.assertEqual(self.accept(s, "C"), 42)
        f.stop()
        # The stored day is over: the first order of today starts at StartNo.
        config = f.config()
        config["ORDER"]["LastDate"] = YESTERDAY
        write_ini(f.path("Config.ini"), config)
        s = self.start(f, 3)
        self.assertEqual([self.accept(s, "D"), self.accept(s, "E")], [3, 4])
        self.assertEqual(f.config()["ORDER"], {"StartNo": "3", "LastNo": "5", "LastDate": TODAY})

    def test_workers_stop_in_order_at_exit_with_events_still_queued(self):
        f = self.folder({"StartNo": "1", "LastNo": "1", "LastDate": TODAY})
        f.start()
        f.send_event(36102, [order("Q")], "--count", 150)
        f.post(3026)
        self.assertEqual(f.wait_exit(), 0)
        lines = [l for l in f.log_lines() if l]
        stops = [l[l.index("]") + 1:] for l in lines if
                 "Destructor Thread Exit" in l or "End Thread" in l or "Set Exit Event" in l]
        start, end = ("[INFO ] [CBaseCtrlProcess::~CBaseCtrlProcess] Destructor Thread Exit Start",
                      "[INFO ] [CBaseCtrlProcess::~CBaseCtrlProcess] Destructor Thread Exit End")
        # Nothing new is taken once the event worker has ended, the print worker ends between two
        # orders, and the report worker ends last, so the reports of the stop still go out.
        self.assertEqual(stops, [
            start, start, "[INFO ] [CEventCtrlProcess::ThreadEventCtrlProcess] Set Thread Exit Event... End Thread", end,
            start, start, "[INFO ] [CPrintCtrlProcess::ThreadPrintCtrlProcess] Set Exit Event", end,
            start, start, "[INFO ] [CToastCtrlProcess::ThreadToastCtrlProcess] Set Thread Exit Event... End Thread", end,
        ])
        self.assertTrue(lines[-1].endswith("========== CSimpleLog STOP ==========="))


class FloodTest(unittest.TestCase):
    """1000 events as fast as the agent can send them."""

    def test_flood_loses_nothing_the_queue_took_and_logs_every_drop(self):
        f = ProgramFolder(config={"POS": REGISTERED, "ORDER": {"StartNo": "1", "LastNo": "1", "LastDate": TODAY}})
        self.addCleanup(f.cleanup)
        f.start()
        out = f.send_event(36102, [{"flood": True}], "--count", 1000)
        answered_true, answered_false = out.count("sent 36102 result 1"), out.count("sent 36102 result 0")
        self.assertEqual(answered_true + answered_false, 1000)

        def settled():
            log = f.log()
            taken = log.count("EventCtrlProcess Push Data Success Type [36102]")
            handled = log.count("[CEventCtrlProcess::ThreadEventCtrlProcess] Event Type [36102] Success")
            printed = len([p for p in print_requests(log) if p[0] == 36102])
            drops = log.count("[CBaseCtrlProcess::PushQueueCtrlData] Queue Put Fail... EventType [36102]")
            return (taken, handled, printed, drops) if handled == taken and printed + drops == 1000 else None
        taken, handled, printed, drops = wait_until(settled, timeout=60, what="flood handled")
        self.assertGreaterEqual(taken, 100)
        self.assertGreater(printed, 0)
        # The agent is told which events were taken: TRUE for exactly those, FALSE for the drops.
        self.assertEqual(taken, answered_true)
        self.assertEqual(drops, answered_false)
        self.assertEqual(printed, taken)
        # Every event the queue took was handled once; every other one left a drop line.
        self.assertEqual(f.log().count("Push Print Queue EventType [36102]"), taken)
        # Still responsive: an order is acknowledged at once.
        s = Session(f)
        sends, prints, log = s.run(36001, [order("After")])
        self.assertEqual(sends, [("ACCEPTED", [ack(order("After"), "ACCEPTED", 1)])])
        self.assertEqual(prints, [(36001, [numbered(order("After"), 1)])])
        f.stop()
        self.assertEqual(f.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main()
