// The FTP session against hostile servers of our own on loopback: servers
// that stream reply lines without end, send a line that never ends, drip a
// reply slowly, stall a transfer, close the connection between two files or
// send terminal escape sequences. Each must fail (or recover) in bounded
// time, never hang the session and never reach the log raw.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "publish/enh_ftp_client.h"
#include "publish/ftp_reply.h"
#include "publish/ftp_server_helper.h"

namespace pictavo {
namespace {

using test::THostileServer;

struct TSession {
  std::atomic<bool> abort_requested{false};
  TEnhFtpClient ftp{abort_requested};
  std::vector<std::string> log;

  TSession() {
    ftp.OnLog = [this](const std::string& text, bool) { log.push_back(text); };
    ftp.MaxAttempts = 1;
    ftp.Timeouts.connect_ms = 2000;
    ftp.Timeouts.reply_ms = 20000;
    ftp.Timeouts.data_ms = 20000;
  }
  std::string Dump() const {
    std::string text;
    for (const auto& l : log) text += l + "\n";
    return text;
  }
  bool Has(const std::string& part) const { return Dump().find(part) != std::string::npos; }
};

// Sleeps a little unless the server is stopping.
void Pause(THostileServer& server, int ms) {
  for (int i = 0; i < ms / 10 && !server.Stopping(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A greeting that never ends, in three ways; the reply time-out (20 s) is
// far away for the first two, so only the limits of a reply can stop them.
TEST(FtpHostileServer, AGreetingThatNeverEndsFailsTheConnect) {
  struct TCase {
    const char* attack;
    int reply_ms;
    THostileServer::TScript script;
    const char* failure;
  } cases[] = {
      {"endless reply lines", 20000,
       [](TSocket& c, int, THostileServer& s) {
         while (!s.Stopping()) s.Send(c, "220-Welcome, have another line\r\n");
       },
       "more than 1000 lines"},
      {"a line without end", 20000,
       [](TSocket& c, int, THostileServer& s) {
         s.Send(c, "220 ");
         while (!s.Stopping()) s.Send(c, std::string(1024, 'A'));
       },
       "longer than 4096 bytes"},
      {"a reply dripped a line at a time", 1500,
       [](TSocket& c, int, THostileServer& s) {
         while (!s.Stopping()) {
           s.Send(c, "220-still coming\r\n");
           Pause(s, 50);
         }
       },
       "timed out"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    THostileServer server(c.script);
    TSession s;
    s.ftp.Timeouts.reply_ms = c.reply_ms;
    EXPECT_FALSE(s.ftp.OpenHost(server.host(), "ann", true, "pw"));
    EXPECT_FALSE(s.ftp.Connected());
    EXPECT_TRUE(s.Has(c.failure)) << s.Dump().substr(0, 2000);
    EXPECT_LE(s.log.size(), TFtpReplyParser::kMaxLines + 20u);
  }
}

// Escape sequences and other control characters from the server reach the
// log made visible, never as raw bytes a terminal would act upon.
TEST(FtpHostileServer, EscapeSequencesFromTheServerAreShownNotObeyed) {
  THostileServer server([](TSocket& c, int, THostileServer& s) {
    s.Send(c,
           "220-\x1b]0;pwned\x07 title\r\n220 \x1b[2J\x1b[31mred \xc2\x9b"
           "6n\r\n");
    std::string command = s.AnswerUntil(c);
    while (!command.empty()) {
      s.Send(c, "500 \x1b[1mno\x1b[0m: " + command + "\r\n");
      command = s.AnswerUntil(c);
    }
  });
  TSession s;
  ASSERT_TRUE(s.ftp.OpenHost(server.host(), "ann", true, "pw")) << s.Dump();
  EXPECT_FALSE(s.ftp.PutText("x", "a.txt"));
  for (const std::string& line : s.log) {
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
    })) << line;
  }
  EXPECT_TRUE(s.Has("< 220-^[]0;pwned^G title")) << s.Dump();
  EXPECT_TRUE(s.Has("< 220 ^[[2J^[[31mred <U+009B>6n")) << s.Dump();
  EXPECT_TRUE(s.Has("! 500 ^[[1mno^[[0m: EPSV")) << s.Dump();
}

// The abort flag (Cancel, SIGINT) stops every wait at once: a server that
// never greets, and one that takes a file and never confirms it. The reply
// time-out is a minute away, so only the abort can end these waits.
TEST(FtpHostileServer, AbortStopsAStalledServerWithoutWaitingForTheTimeOut) {
  struct TCase {
    const char* attack;
    bool store;  // stall after the data of a store, else before the greeting
    THostileServer::TScript script;
  } cases[] = {
      {"no greeting", false,
       [](TSocket&, int, THostileServer& s) {
         s.stalled = true;
         while (!s.Stopping()) Pause(s, 50);
       }},
      {"no reply after the data of a store", true,
       [](TSocket& c, int, THostileServer& s) {
         s.Send(c, "220 ready\r\n");
         TSocket listener;
         std::string command = s.AnswerUntil(c);
         if (command != "EPSV") return;
         s.OpenPassive(c, listener);
         if (s.AnswerUntil(c).rfind("STOR ", 0) != 0) return;
         s.Send(c, "150 Go ahead\r\n");
         TSocket data = s.AcceptData(listener);
         s.ReadAll(data);
         data.Close();
         s.stalled = true;
         while (!s.Stopping()) Pause(s, 50);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.attack);
    THostileServer server(c.script);
    TSession s;
    s.ftp.Timeouts.reply_ms = 60000;
    s.ftp.Timeouts.data_ms = 60000;
    std::thread stopper([&] {
      while (!server.stalled && !server.Stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      s.abort_requested = true;
    });
    bool ok = s.ftp.OpenHost(server.host(), "ann", true, "pw");
    if (c.store) {
      ASSERT_TRUE(ok) << s.Dump();
      ok = s.ftp.PutText(std::string(1000, 'x'), "/www/a.txt");
    }
    stopper.join();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(s.ftp.Connected());
    EXPECT_FALSE(s.Has("timed out")) << s.Dump();
    EXPECT_TRUE(s.Has("cancelled") || s.Has("aborted")) << s.Dump();
  }
}

// A server that closes the control connection after each stored file: the
// next file opens a new connection at once and lands where it should.
TEST(FtpHostileServer, AConnectionDroppedBetweenTwoFilesIsReopenedAtOnce) {
  std::vector<std::string> stored(2);
  THostileServer server([&stored](TSocket& c, int number, THostileServer& s) {
    s.Send(c, "220 ready\r\n");
    TSocket listener;
    if (s.AnswerUntil(c) != "EPSV") return;
    s.OpenPassive(c, listener);
    const std::string stor = s.AnswerUntil(c);
    if (stor.rfind("STOR ", 0) != 0 || number > 1) return;
    s.Send(c, "150 Go ahead\r\n");
    TSocket data = s.AcceptData(listener);
    stored[static_cast<size_t>(number)] = stor.substr(5) + "=" + s.ReadAll(data);
    data.Close();
    s.Send(c, "226 Stored\r\n");
    Pause(s, 100);
    s.Send(c, "421 Idle too long, goodbye\r\n");
    // The connection closes when the script returns.
  });
  TSession s;
  s.ftp.Timeouts.reply_ms = 60000;
  ASSERT_TRUE(s.ftp.OpenHost(server.host(), "ann", true, "pw")) << s.Dump();
  ASSERT_TRUE(s.ftp.PutText("one", "/www/a.txt")) << s.Dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(s.ftp.PutText("two", "/www/b.txt")) << s.Dump();
  EXPECT_EQ(stored[0], "a.txt=one");
  EXPECT_EQ(stored[1], "b.txt=two");
  EXPECT_TRUE(s.Has("Reopening FTP connection to host...")) << s.Dump();
  EXPECT_FALSE(s.Has("timed out")) << s.Dump();
  EXPECT_EQ(server.accepted(), 2);
}

}  // namespace
}  // namespace pictavo
