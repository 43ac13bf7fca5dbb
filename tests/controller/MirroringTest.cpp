// Profiles, login and the mirroring call through the public header against
// the signalling test peer, with the media adapter stand-in watched.
#include "ControllerKit.h"
#include "Eventually.h"
#include "HalvaneIntf.h"
#include "MediaPort.h"
#include "QuorrelStandin.h"
#include "SignallingPeer.h"
#include "SilentListener.h"
#include "TraceCapture.h"
#include "WireBuilder.h"

#include "platform/computer_name.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstring>
#include <memory>
#include <thread>

using namespace halvtest;
using namespace std::chrono_literals;
namespace pt = boost::property_tree;

namespace {

// SetUp writes this before each test, so the numbers expected below come from here. The blanks in
// "framerate = 24 " are deliberate, and replyTimeoutSeconds=5 bounds the waits for the login and
// setup answers unless a test rewrites the file.
const char* const kProfiles =
    "[General]\n"
    "framerate=30\npreset=fast\nrf=23\nmaxbitrate=4000\nwidth=1920\nheight=1080\n"
    "[Screensharing]\n"
    "framerate=15\npreset=medium\nrf=20\nmaxbitrate=2000\nwidth=1280\nheight=720\n"
    "[RealtimeVideo]\n"
    "framerate=60\npreset=ultrafast\nrf=28\nmaxbitrate=8000\nwidth=1920\nheight=1080\n"
    "[Performance]\n"
    "framerate = 24 \npreset=placebo\nrf=18\nmaxbitrate=6000\nwidth=2560\nheight=1440\n"
    "[Login]\n"
    "password=quimbel\nreplyTimeoutSeconds=5\n";

// The MediaConfig fields as the adapter saw them.
struct ConfigView {
  std::uint32_t framerate, width, height, preset, rf, maxbitrate;
  std::string remoteIp;
  std::uint16_t remotePort, remoteAuxPort;
};
// Copies the bytes instead of casting the array, so alignment and aliasing do not matter. The copy
// reads sizeof c bytes, so MediaConfig must not grow past the 44 bytes of the snapshot.
ConfigView view(const unsigned char (&raw)[44]) {
  MediaConfig c;
  std::memcpy(&c, raw, sizeof c);
  // strnlen stops at 16, so an address that fills its field without a terminator does not run into
  // the ports behind it.
  return ConfigView{c.framerate, c.width, c.height, c.preset, c.rf, c.maxbitrate,
                    std::string(c.remoteIp, strnlen(c.remoteIp, 16)), c.remotePort, c.remoteAuxPort};
}

// Members are destroyed in reverse order of declaration, so the controller goes first, while the
// peer, the notification object and the trace capture it may still use are alive. Keep the
// controller last when adding members.
class Mirroring : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller looks the file up by its bare name, so it has to lie in the scratch working
    // directory before a test loads a profile or logs in.
    cwd.write("VexoClient.ini", kProfiles);
    controller.reset(createHalvane(&notify));
  }
  // Each call takes a fresh copy of the adapter's state. A condition that waits for a change must
  // therefore call this again on each try, as the wait for forceIFrameCount does.
  QuorrelSnapshot adapter() {
    QuorrelSnapshot s;
    quorrelSnapshot(controller->mediaAdapter(), &s);
    return s;
  }
  std::size_t adapterCalls(const std::string& prefix) {
    std::size_t n = 0;
    for (const std::string& c : adapter().calls)
      if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }
  int connect() { return controller->connectServer("127.0.0.1", peer.port()); }
  // Logs in and mirrors with the General profile, the setup answered with
  // the media port (and the next one as the auxiliary port).
  bool mirrorTo(const MediaPort& media) {
    if (media.port() == 0) return false;
    // The answer has to be prepared before startMirror, which blocks until the setup is answered.
    // The auxiliary port comes first in withPorts: media on port 40000 gives withPorts(40001,
    // 40000).
    peer.replyToSetup(0, MediaDescBytes::withPorts(media.port() + 1, media.port()));
    // The short-circuit keeps the order profile, login, call, and a failing step stops the ones
    // after it.
    return controller->setMirrorMode(MIRROR_MODE_GENERAL) == 0 && connect() == 0 && controller->startMirror() == 0;
  }
  MediaDescBytes lastSent(std::uint32_t type, std::size_t mediaOffset) {
    std::vector<ReceivedMessage> m = peer.messagesOfType(type);
    // A fatal assertion cannot be used in a function that returns a value, so an absent message is
    // recorded as a failure and an empty description is returned instead of calling back() on an
    // empty vector. Nothing here waits: callers first wait for the message type.
    EXPECT_FALSE(m.empty());
    return m.empty() ? MediaDescBytes() : MediaDescBytes::readFrom(m.back().body, mediaOffset);
  }

  ScratchDirectory cwd;
  TraceCapture capture;
  // The controller holds a pointer to this object and calls it from the I/O thread too, so it must
  // outlive the controller.
  RecordingNotify notify;
  SignallingPeer peer;
  Controller controller;
};

}  // namespace

// ---- profiles ----

TEST_F(Mirroring, ALoadedProfileGoesToTheAdapterInItsRecordOrder) {
  EXPECT_EQ(0, controller->setMirrorMode(MIRROR_MODE_PERFORMANCE));
  QuorrelSnapshot s = adapter();
  // Fatal, because the raw bytes read by view mean nothing until a configuration has reached the
  // adapter.
  ASSERT_TRUE(s.hasConfig);
  ConfigView c = view(s.config);
  EXPECT_EQ(24u, c.framerate);  // blanks around the value and the equals sign are fine
  EXPECT_EQ(2560u, c.width);
  EXPECT_EQ(1440u, c.height);
  // The preset is passed as its position in the list from ultrafast = 0 to placebo = 9.
  EXPECT_EQ(9u, c.preset);
  EXPECT_EQ(18u, c.rf);
  EXPECT_EQ(6000u, c.maxbitrate);
  EXPECT_TRUE(capture.contains(4, "(Halvane::setMirrorMode) 3"));
  EXPECT_EQ(0u, peer.connectionCount());  // no call: nothing sent
}

TEST_F(Mirroring, InvalidModesChangeNothingButTheFileMustStillBeReadable) {
  // The valid modes run from 0 to 3, so these are the nearest values outside on both sides.
  for (int mode : {4, -1}) {
    EXPECT_EQ(-1, controller->setMirrorMode(mode));
    EXPECT_EQ(0u, adapterCalls("setMediaConfig"));
  }
  // With the file gone the same invalid mode throws instead of returning -1, which shows that the
  // file is read before the mode is checked.
  cwd.remove("VexoClient.ini");
  try {
    controller->setMirrorMode(4);
    FAIL() << "no exception";
  } catch (const pt::ini_parser::ini_parser_error& e) {
    EXPECT_STREQ("VexoClient.ini: cannot open file", e.what());
  }
}

struct BrokenProfile {
  const char* name;
  const char* file;
  int mode;
  // Only a fragment is compared, since Boost puts more wording around it.
  const char* messagePart;
};

TEST_F(Mirroring, ProfileErrorsLeaveAsBoostExceptionsWithAPartialUpdate) {
  // Sets the baseline that shows through later: framerate 30, preset 4, rf 23, maxbitrate 4000 and
  // width 1920.
  ASSERT_EQ(0, controller->setMirrorMode(MIRROR_MODE_GENERAL));
  // Screensharing lacks rf: framerate and preset are loaded, the rest stays.
  cwd.write("VexoClient.ini",
            "[General]\nframerate=30\npreset=fast\nrf=23\nmaxbitrate=4000\nwidth=1920\nheight=1080\n"
            "[Screensharing]\nframerate=15\npreset=medium\nmaxbitrate=2000\nwidth=1280\nheight=720\n");
  try {
    // Values are stored one by one as they are read, so the throw at rf leaves the new framerate
    // and preset in place and the later fields untouched.
    controller->setMirrorMode(MIRROR_MODE_SCREENSHARING);
    FAIL() << "no exception";
  } catch (const pt::ptree_bad_path& e) {
    EXPECT_STREQ("No such node (Screensharing.rf)", e.what());
  }
  EXPECT_EQ(1u, adapterCalls("setMediaConfig"));  // only the first load reached the adapter
  // A display change hands the controller's current fields to the adapter, which makes the
  // half-loaded profile visible: 15 and 5 (medium) from Screensharing, then 23, 4000 and 1920 from
  // General.
  controller->onDisplayChange();
  ConfigView c = view(adapter().displayConfig);
  EXPECT_EQ(15u, c.framerate);
  EXPECT_EQ(5u, c.preset);
  EXPECT_EQ(23u, c.rf);
  EXPECT_EQ(4000u, c.maxbitrate);
  EXPECT_EQ(1920u, c.width);
  EXPECT_TRUE(capture.contains(4, "(Halvane::onDisplayChange) onDisplayChange"));
}

TEST_F(Mirroring, SyntaxBadNumbersAndDuplicatesAnywhereFail) {
  const BrokenProfile cases[] = {
      {"bad number", "[General]\nframerate=30fps\npreset=fast\nrf=1\nmaxbitrate=1\nwidth=1\nheight=1\n", 0,
       "conversion of data to type"},
      {"duplicate key elsewhere",
       "[General]\nframerate=30\npreset=fast\nrf=1\nmaxbitrate=1\nwidth=1\nheight=1\n[Performance]\nrf=1\nrf=2\n", 0,
       "VexoClient.ini(10): duplicate key name"},
      {"syntax error", "[General\nframerate=30\n", 0, "VexoClient.ini(1): "},
  };
  for (const BrokenProfile& c : cases) {
    cwd.write("VexoClient.ini", c.file);
    try {
      controller->setMirrorMode(c.mode);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const pt::ptree_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.messagePart)) << c.name << ": " << e.what();
      // Both exceptions derive from ptree_error, so the cast tells a value that failed to convert
      // from a file that failed to parse.
      if (std::string(c.name) == "bad number") EXPECT_NE(nullptr, dynamic_cast<const pt::ptree_bad_data*>(&e));
      else EXPECT_NE(nullptr, dynamic_cast<const pt::ini_parser::ini_parser_error*>(&e));
    }
  }
  EXPECT_EQ(0u, adapterCalls("setMediaConfig"));
}

// A profile number is decimal digits and nothing else: a sign or another
// base fails the profile as any bad text does, rather than wrapping round.
TEST_F(Mirroring, ProfileNumbersAreDecimalDigitsOnly) {
  struct NumberCase {
    const char* key;
    const char* text;
    bool loads;
    std::uint32_t ConfigView::*field;  // where the adapter gets it
    std::uint32_t value;               // what it gets when the profile loads
  };
  const NumberCase cases[] = {
      {"framerate", "-1", false, &ConfigView::framerate, 0},
      {"framerate", "-30", false, &ConfigView::framerate, 0},
      {"width", "-1920", false, &ConfigView::width, 0},
      {"framerate", "+30", false, &ConfigView::framerate, 0},
      {"framerate", "1e3", false, &ConfigView::framerate, 0},
      {"framerate", "0x1E", false, &ConfigView::framerate, 0},
      {"framerate", "4294967296", false, &ConfigView::framerate, 0},
      {"rf", "2 3", false, &ConfigView::rf, 0},
      {"framerate", "030", true, &ConfigView::framerate, 30},
      {"height", "4294967295", true, &ConfigView::height, 4294967295u},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    std::string file = "[General]\nframerate=30\npreset=fast\nrf=23\nmaxbitrate=4000\nwidth=1920\nheight=1080\n";
    const std::string line = std::string(c.key) + "=";
    const std::size_t at = file.find(line);
    file.replace(at, file.find('\n', at) - at, line + c.text);
    cwd.write("VexoClient.ini", file);
    std::size_t loadsBefore = adapterCalls("setMediaConfig");
    if (!c.loads) {
      try {
        controller->setMirrorMode(MIRROR_MODE_GENERAL);
        ADD_FAILURE() << "no exception";
      } catch (const pt::ptree_bad_data& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("conversion of data to type")) << e.what();
      }
      EXPECT_EQ(loadsBefore, adapterCalls("setMediaConfig"));
      continue;
    }
    ASSERT_EQ(0, controller->setMirrorMode(MIRROR_MODE_GENERAL));
    EXPECT_EQ(c.value, view(adapter().config).*c.field);
  }
}

TEST_F(Mirroring, PresetNamesAreExactAndCaseSensitive) {
  // A name that is not in the list gives 4, the same as fast. Placing "Medium" straight after
  // placebo shows that the value is really set to 4 and not left at the earlier 9.
  const std::pair<const char*, std::uint32_t> presets[] = {
      {"ultrafast", 0}, {"superfast", 1}, {"veryfast", 2}, {"faster", 3}, {"fast", 4},     {"medium", 5},
      {"slow", 6},      {"slower", 7},    {"veryslow", 8}, {"placebo", 9}, {"Medium", 4}, {"x264", 4}};
  for (const auto& p : presets) {
    cwd.write("VexoClient.ini", std::string("[General]\nframerate=30\npreset=") + p.first +
                                    "\nrf=1\nmaxbitrate=1\nwidth=1\nheight=1\n");
    // The file is read again on each call, so rewriting it is enough and the controller need not
    // be recreated.
    ASSERT_EQ(0, controller->setMirrorMode(0));
    EXPECT_EQ(p.second, view(adapter().config).preset) << p.first;
  }
}

// ---- login ----

TEST_F(Mirroring, LoginCarriesTheConfiguredPasswordAndNeverTracesIt) {
  ASSERT_EQ(0, connect());
  ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst));
  EXPECT_EQ(wire::loginRqstBody("pc-client", "quimbel"), peer.messagesOfType(wire::kLoginRqst)[0].body);
  // Searches every level, so a password printed in a debug line would fail the test as well.
  EXPECT_EQ(0u, capture.count(TraceCapture::kAnyLevel, "quimbel"));
  EXPECT_TRUE(capture.contains(4, "(Halvane::onLogin) result = 0"));
}

TEST_F(Mirroring, WithoutAConfiguredPasswordTheLoginSaysWhereItBelongs) {
  // The control case: the fixture's file has a password, so no warning may appear.
  ASSERT_EQ(0, connect());
  EXPECT_EQ(0u, capture.count(3, "login password is not set"));
  // The empty string stands for a missing file, the second entry for a file whose [Login] section
  // lacks the password. Both must log in with an empty password and warn once.
  for (const char* file : {"", "[Login]\nreplyTimeoutSeconds=5\n"}) {
    capture.clear();
    if (*file) cwd.write("VexoClient.ini", file);
    else cwd.remove("VexoClient.ini");
    ASSERT_EQ(0, connect());
    // Each connection so far has sent one login request, so waiting for as many requests as
    // connections makes back() the one from this pass.
    ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst, peer.connectionCount()));
    EXPECT_EQ(wire::loginRqstBody("pc-client", ""), peer.messagesOfType(wire::kLoginRqst).back().body);
    EXPECT_EQ(1u, capture.count(3, "the login password is not set: it belongs in VexoClient.ini, section [Login]"))
        << file << capture.dump();
    // The empty text matches any line, so this counts all lines of level 3 since the clear above.
    EXPECT_EQ(1u, capture.count(3, ""));  // that line and no other warning
  }
}

// A reply time-out outside 1 to 3600 s is the default of 30 s, said once
// at level 3; the login goes on.
TEST_F(Mirroring, AReplyTimeOutOutsideItsRangeFallsBackToTheDefault) {
  const std::pair<const char*, bool> cases[] = {
      {"-1", true}, {"0", true}, {"3601", true}, {"abc", true}, {"4294967296", true}, {"1", false}, {"3600", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    capture.clear();
    cwd.write("VexoClient.ini", std::string("[Login]\npassword=quimbel\nreplyTimeoutSeconds=") + c.first + "\n");
    ASSERT_EQ(0, connect());
    EXPECT_EQ(c.second ? 1u : 0u,
              capture.count(3, "replyTimeoutSeconds in VexoClient.ini, section [Login], is not a whole number of "
                               "seconds from 1 to 3600: the default of 30 s applies"))
        << capture.dump();
    EXPECT_EQ(c.second ? 1u : 0u, capture.count(3, ""));
  }
  // The lowest value is taken as it stands.
  cwd.write("VexoClient.ini", "[Login]\npassword=quimbel\nreplyTimeoutSeconds=1\n");
  peer.silentOnLogin();
  EXPECT_EQ(-6, connect());
  EXPECT_TRUE(capture.contains(2, "no answer to the login within 1 s"));
}

// Only canonical dotted IPv4 text is taken, so that the login and the media
// read it alike: any other form is refused before anything changes, and the
// session in place goes on.
TEST_F(Mirroring, OnlyCanonicalDottedAddressTextIsTaken) {
  MediaPort media;
  ASSERT_TRUE(mirrorTo(media));
  ASSERT_EQ(0, controller->stopMirror());
  EXPECT_EQ("127.0.0.1", view(adapter().config).remoteIp);
  std::size_t connections = peer.connectionCount();
  const char* const refused[] = {"0127.0.0.1", "192.168.001.020", "010.000.000.005", "10.0.0.300", "1.2.3",
                                 "1.2.3.4.5",  "127.0.0.1 ",      " 127.0.0.1",      "127.0.0.01", "127.0.0.1x",
                                 "1.2.3.-4",   "",                 "0x7f.0.0.1",      "127..0.1"};
  for (const char* text : refused) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    capture.clear();
    EXPECT_EQ(-1, controller->connectServer(text, peer.port()));
    EXPECT_EQ(1u, capture.count(2, "is not a dotted IPv4 address"));
  }
  EXPECT_EQ(connections, peer.connectionCount());  // no login was begun
  // The session in place still mirrors, to the address it logged in to.
  media.drain(200, 1000);
  ASSERT_EQ(0, controller->startMirror());
  std::uint32_t from = 0;
  unsigned char datagram[64];
  EXPECT_EQ(12, media.receive(datagram, sizeof datagram, &from));
  EXPECT_EQ(0x7F000001u, from);
  EXPECT_EQ("127.0.0.1", view(adapter().config).remoteIp);
}

TEST_F(Mirroring, ConnectFailuresAndRefusals) {
  {
    SilentListener silent;
    auto started = std::chrono::steady_clock::now();
    // The configured answer time-out is 5 s, so giving up between 2.9 s and 4.9 s can only come
    // from the shorter limit on connecting.
    EXPECT_EQ(-6, controller->connectServer("127.0.0.1", silent.port()));
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 2900ms);  // the connect's own time-out, before the answer's
    EXPECT_LT(waited, 4900ms);
  }
  peer.replyToLoginWithText(-9, "go away");
  // The code the server refuses with comes back to the caller unchanged.
  EXPECT_EQ(-9, connect());
  EXPECT_EQ(-1, controller->startMirror());  // no call after a refusal
  // At 18 characters this is longer than any dotted IPv4 address, which has at most 15. It is
  // turned down with -1, unlike the -6 of a failed connection.
  EXPECT_EQ(-1, controller->connectServer("1234567890.1234567", peer.port()));
  EXPECT_TRUE(capture.contains(2, "is not a dotted IPv4 address"));
  EXPECT_EQ(-1, controller->connectServer(nullptr, peer.port()));
}

TEST_F(Mirroring, ARefusedPortFailsAtOnce) {
  platform::SocketHandle s = platform::udpOpen();  // any port number nobody listens on over TCP
  platform::udpBind(s, 0);
  // The system picks the port at the bind to 0, so the number has to be read before the socket is
  // closed.
  std::uint16_t port = platform::udpLocalPort(s);
  platform::socketClose(s);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(-6, controller->connectServer("127.0.0.1", port));
  // The limit lies well under the 2.9 s seen with a silent listener, so the -6 comes from the
  // refusal and not from a time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
  // A second connectServer replaces that session.
  EXPECT_EQ(0, connect());
}

TEST_F(Mirroring, AServerThatNeverAnswersTheLoginTimesOutAndALateAnswerChangesNothing) {
  peer.silentOnLogin();
  EXPECT_EQ(-6, connect());  // after replyTimeoutSeconds (5 in this profile file)
  EXPECT_TRUE(capture.contains(2, "no answer to the login within 5 s"));
  peer.sendLoginRsp(0, 7, 5);  // too late: that session was given back (it may be closed already)
  ASSERT_TRUE(peer.waitForClose());
  // The late answer reported success, yet it must not bring the session back.
  EXPECT_EQ(-1, controller->startMirror());
}

// ---- the mirroring call ----

TEST_F(Mirroring, TheWholeRoadStartsTheMediaTowardTheServerAtTheAnsweredPorts) {
  ASSERT_EQ(0, controller->setMirrorMode(MIRROR_MODE_REALTIME_VIDEO));
  peer.replyToSetup(0, MediaDescBytes::withPorts(5006, 5004));
  EXPECT_EQ(-1, controller->startMirror());  // before any connectServer
  ASSERT_EQ(0, connect());
  ASSERT_EQ(0, controller->startMirror());

  QuorrelSnapshot s = adapter();
  EXPECT_TRUE(s.running);
  EXPECT_EQ("127.0.0.1", s.remoteIp);
  EXPECT_EQ(5004, s.remotePort);
  EXPECT_EQ(5006, s.remoteAuxPort);
  // setRemoteAddress, setMediaConfig, startMedia, in that order, at the end.
  std::vector<std::string> tail(s.calls.end() - 3, s.calls.end());
  EXPECT_EQ((std::vector<std::string>{"setRemoteAddress 127.0.0.1 5004 5006", "setMediaConfig", "startMedia"}), tail);
  ConfigView c = view(s.config);
  EXPECT_EQ("127.0.0.1", c.remoteIp);
  EXPECT_EQ(5004, c.remotePort);
  EXPECT_EQ(5006, c.remoteAuxPort);
  EXPECT_TRUE(capture.contains(4, "(Halvane::onCallAccepted) ip = 127.0.0.1, port = 5004"));

  // The setup request: the PC's description and mode 2 from RealtimeVideo.
  std::vector<ReceivedMessage> setups = peer.messagesOfType(wire::kSetupCallRqst);
  ASSERT_EQ(1u, setups.size());
  const Bytes& body = setups[0].body;
  EXPECT_EQ(Bytes(256, 0), wire::slice(body, wire::kSetupInfoText1, 256));
  MediaDescBytes setup = MediaDescBytes::readFrom(body, wire::kSetupMedia);
  // Apart from the mode, the setup's description keeps its default values. Size, rate and bit rate
  // follow only in the connect request.
  EXPECT_EQ(MediaDescBytes().setStream(MediaDescBytes::kParams2, MediaDescBytes::kMode, 2), setup);
  EXPECT_EQ(platform::computerName(), wire::textAt(body, wire::kSetupEquipment + wire::kEquipDeviceName, 256));
  EXPECT_EQ("127.0.0.1", wire::textAt(body, wire::kSetupEquipment + wire::kEquipIpAddress, 40));
  EXPECT_EQ("00-00-00-00-00-00", wire::textAt(body, wire::kSetupEquipment + wire::kEquipMacAddress, 52));
  EXPECT_EQ(5u, wire::u32At(body, wire::kSetupEquipment + wire::kEquipDeviceType));
  EXPECT_EQ("0.0.00000", wire::textAt(body, wire::kSetupEquipment + wire::kEquipSoftwareVersion, 64));
  EXPECT_EQ("0.0.0.0", wire::textAt(body, wire::kSetupEquipment + wire::kEquipSystemVersion, 64));

  // The connect request: the profile's size, rate and bit rate.
  ASSERT_TRUE(peer.waitForMessageType(wire::kConnectCallRqst));
  // Width, height, framerate and maxbitrate come from [RealtimeVideo]. Codec 12 and payload type
  // 96 are in no profile, and the mode sent in the setup is not repeated here.
  MediaDescBytes expected;
  expected.setStream(MediaDescBytes::kParams2, MediaDescBytes::kCodec, 12)
      .setStream(MediaDescBytes::kParams2, MediaDescBytes::kPayloadType, 96)
      .setStream(MediaDescBytes::kParams2, MediaDescBytes::kWidth, 1920)
      .setStream(MediaDescBytes::kParams2, MediaDescBytes::kHeight, 1080)
      .setStream(MediaDescBytes::kParams2, MediaDescBytes::kFramerate, 60)
      .setStream(MediaDescBytes::kParams2, MediaDescBytes::kMaxbitrate, 8000);
  EXPECT_EQ(expected, lastSent(wire::kConnectCallRqst, wire::kCallMediaMedia));
}

TEST_F(Mirroring, MediaDatagramsArriveAtThePortTheServerNamed) {
  MediaPort media;
  ASSERT_TRUE(mirrorTo(media));
  unsigned char datagram[64];
  std::uint32_t from = 0;
  EXPECT_EQ(12, media.receive(datagram, sizeof datagram, &from));
  EXPECT_EQ(0, std::memcmp(datagram, "QRLM", 4));
  EXPECT_EQ(0x7F000001u, from);
  EXPECT_EQ(0, controller->stopMirror());
}

TEST_F(Mirroring, ARejectedSetupReturnsItsStatusAndEndsTheMirror) {
  peer.replyToSetup(7);
  ASSERT_EQ(0, connect());
  // A status other than 0 in the answer becomes the return value and also the reason given to
  // onMirrorEnd.
  EXPECT_EQ(7, controller->startMirror());
  // The host is told right after the waiting thread was woken.
  ASSERT_TRUE(notify.waitUntil([&] { return notify.mirrorEnds.size() == 1; }));
  EXPECT_EQ(std::vector<int>{7}, notify.mirrorEndsSeen());
  EXPECT_FALSE(adapter().running);
  EXPECT_EQ(0u, adapterCalls("startMedia"));
}

TEST_F(Mirroring, ASetupThatIsNeverAnsweredTimesOut) {
  peer.silentOnSetup();
  ASSERT_EQ(0, connect());
  EXPECT_EQ(-6, controller->startMirror());
  // The result changes from -6 to -1 because the second call finds no session and does not wait at
  // all.
  EXPECT_EQ(-1, controller->startMirror());  // the session was given back
}

TEST_F(Mirroring, AnAnswerNobodyAskedForDoesNotEndTheNextWait) {
  // Shortens the wait from 5 s to 1 s and has to be written before the login. The profile sections
  // can be left out because this test loads none.
  cwd.write("VexoClient.ini", "[Login]\npassword=quimbel\nreplyTimeoutSeconds=1\n");
  peer.silentOnSetup();
  ASSERT_EQ(0, connect());
  ASSERT_TRUE(peer.sendLoginRsp(0, 7, 5));  // one more, after the login's own
  // Waits for the second such line: the first belongs to the real login. Only then has the extra
  // answer been handled, so it cannot arrive in the middle of the setup's wait by chance.
  ASSERT_TRUE(capture.waitFor(4, "(Halvane::onLogin) result = 0", std::chrono::seconds(10), 2));
  EXPECT_EQ(-6, controller->startMirror());  // only the setup's answer ends the wait
  EXPECT_TRUE(capture.contains(2, "no answer to the setup within 1 s"));
  EXPECT_EQ(0u, adapterCalls("startMedia"));
}

TEST_F(Mirroring, ThePeersRequestsDuringACall) {
  ASSERT_EQ(0, connect());
  ASSERT_EQ(0, controller->startMirror());
  std::optional<CallId> call = peer.lastCallBase();
  ASSERT_TRUE(call);
  // A width other than 0 is reported to the host as full screen (1), a width of 0 as windowed (0).
  ASSERT_TRUE(peer.sendModify(*call, MediaDescBytes().setStream(MediaDescBytes::kParams2, MediaDescBytes::kWidth, 1920)));
  ASSERT_TRUE(notify.waitUntil([&] { return notify.fullscreenChanges.size() == 1; }));
  ASSERT_TRUE(peer.sendModify(*call, MediaDescBytes().setStream(MediaDescBytes::kParams2, MediaDescBytes::kWidth, 0)));
  ASSERT_TRUE(notify.waitUntil([&] { return notify.fullscreenChanges.size() == 2; }));
  EXPECT_EQ((std::vector<int>{1, 0}), notify.fullscreenChangesSeen());
  EXPECT_TRUE(capture.contains(4, "(Halvane::onCallUpdate) width = 1920"));

  ASSERT_TRUE(peer.sendRequestIFrame(*call));
  // The request is handled on another thread after the send returns, so the count is polled.
  ASSERT_TRUE(eventually([&] { return adapter().forceIFrameCount == 1; }));
  EXPECT_NE(std::this_thread::get_id(), adapter().forceIFrameThread);  // the I/O thread's
  EXPECT_TRUE(capture.contains(4, "(Halvane::onRequestIFrame) "));

  ASSERT_TRUE(peer.sendHangup(*call));
  ASSERT_TRUE(notify.waitUntil([&] { return notify.mirrorEnds.size() == 1; }));
  // A hang-up by the peer is reported with reason 2, unlike the -6 of a lost connection.
  EXPECT_EQ(std::vector<int>{2}, notify.mirrorEndsSeen());
  EXPECT_TRUE(adapter().running);  // until the host stops it
  EXPECT_EQ(0, controller->stopMirror());
  EXPECT_FALSE(adapter().running);
  // A hang-up request still reaches the peer, although it ended the call itself.
  ASSERT_TRUE(peer.waitForMessageType(wire::kHangupCallRqst));
}

TEST_F(Mirroring, FullScreenRequestsAndProfileLoadsSendTheUpdateDescription) {
  // Succeeds without a session, and the flag is kept: the description sent by the later profile
  // load already has full-screen width and height.
  EXPECT_EQ(0, controller->requestFullscreen());  // no call: only the flag
  ASSERT_EQ(0, controller->setMirrorMode(MIRROR_MODE_REALTIME_VIDEO));
  ASSERT_EQ(0, connect());
  // Loading a profile while logged in sends a modify request at once, even though startMirror was
  // not called.
  ASSERT_EQ(0, controller->setMirrorMode(MIRROR_MODE_GENERAL));  // General keeps mode 2
  ASSERT_TRUE(peer.waitForMessageType(wire::kModifyCallRqst, 1));
  MediaDescBytes full = MediaDescBytes()
                            .setStream(MediaDescBytes::kParams2, MediaDescBytes::kMode, 2)
                            .setStream(MediaDescBytes::kParams2, MediaDescBytes::kWidth, 0xFFFFFFFF)
                            .setStream(MediaDescBytes::kParams2, MediaDescBytes::kHeight, 0xFFFFFFFF);
  EXPECT_EQ(full, lastSent(wire::kModifyCallRqst, wire::kCallMediaMedia));
  EXPECT_EQ(0, controller->exitFullscreen());
  // The number is the running total of modify requests: the General load is the first, leaving
  // full screen the second, the Performance load the third.
  ASSERT_TRUE(peer.waitForMessageType(wire::kModifyCallRqst, 2));
  MediaDescBytes windowed = MediaDescBytes()
                                .setStream(MediaDescBytes::kParams2, MediaDescBytes::kMode, 2)
                                .setStream(MediaDescBytes::kParams2, MediaDescBytes::kWidth, 0)
                                .setStream(MediaDescBytes::kParams2, MediaDescBytes::kHeight, 0);
  EXPECT_EQ(windowed, lastSent(wire::kModifyCallRqst, wire::kCallMediaMedia));
  ASSERT_EQ(0, controller->setMirrorMode(MIRROR_MODE_PERFORMANCE));  // Performance sets 0
  ASSERT_TRUE(peer.waitForMessageType(wire::kModifyCallRqst, 3));
  EXPECT_EQ(0u, lastSent(wire::kModifyCallRqst, wire::kCallMediaMedia)
                    .stream(MediaDescBytes::kParams2, MediaDescBytes::kMode));
  EXPECT_TRUE(capture.contains(4, "(Halvane::requestFullscreen) "));
  EXPECT_TRUE(capture.contains(4, "(Halvane::exitFullscreen) "));
}

TEST_F(Mirroring, ALostConnectionEndsTheMirrorAndDropsTheSession) {
  ASSERT_EQ(0, connect());
  ASSERT_EQ(0, controller->startMirror());
  ASSERT_TRUE(peer.closeConnection());
  ASSERT_TRUE(notify.waitUntil([&] { return notify.mirrorEnds.size() == 1; }));
  EXPECT_EQ(std::vector<int>{-6}, notify.mirrorEndsSeen());
  // The loss is handled on another thread, so both the notification and this line are awaited
  // before startMirror is expected to find no session.
  ASSERT_TRUE(capture.waitFor(4, "(Halvane::onError) reason = -6"));
  EXPECT_EQ(-1, controller->startMirror());
}

// Whatever ends the session while the media run (a request naming a call
// the client does not have, one it cannot decode, a lost connection), the
// host hears one onMirrorEnd with the reason and the media stop.
TEST_F(Mirroring, ASessionLostWhileMirroringEndsTheMirrorOnceAndStopsTheMedia) {
  struct LossCase {
    const char* name;
    int reason;
  };
  const LossCase cases[] = {{"a hang-up of an unknown call", -13}, {"an undecodable hang-up", -11},
                            {"a lost connection", -6}};
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    MediaPort media;
    std::size_t endsBefore = notify.mirrorEndsSeen().size();
    ASSERT_TRUE(mirrorTo(media));
    unsigned char datagram[64];
    ASSERT_EQ(12, media.receive(datagram, sizeof datagram));
    std::optional<CallId> call = peer.lastCallBase();
    ASSERT_TRUE(call);
    capture.clear();
    if (c.reason == -13) {
      CallId other = *call;
      other.callSeq += 100;
      ASSERT_TRUE(peer.sendHangup(other));
    } else if (c.reason == -11) {
      ASSERT_TRUE(peer.sendMessage(wire::kHangupCallRqst, Bytes{1, 2, 3}));
    } else {
      ASSERT_TRUE(peer.closeConnection());
    }
    ASSERT_TRUE(capture.waitFor(4, "(Halvane::onError) reason = " + std::to_string(c.reason)));
    ASSERT_TRUE(notify.waitUntil([&] { return notify.mirrorEnds.size() > endsBefore; }));
    ASSERT_TRUE(eventually([&] { return !adapter().running; }));
    EXPECT_LT(media.drain(500, 100), 100);  // what was on its way, then nothing
    EXPECT_EQ(-1, controller->startMirror());  // the session is gone
    EXPECT_TRUE(peer.waitForClose());
    std::vector<int> ends = notify.mirrorEndsSeen();
    EXPECT_EQ(std::vector<int>{c.reason}, std::vector<int>(ends.begin() + endsBefore, ends.end()));
  }
}

TEST_F(Mirroring, StopMirrorWithoutRunningMediaSendsNothing) {
  ASSERT_EQ(0, connect());
  EXPECT_EQ(0, controller->stopMirror());
  // A request made after it goes the same way, behind anything it sent.
  ASSERT_EQ(0, controller->requestFullscreen());
  ASSERT_TRUE(peer.waitForMessageType(wire::kModifyCallRqst));
  // Messages arrive in the order they were sent, so once the modify request is here, a hang-up
  // sent earlier would be here too and the empty list is no matter of timing.
  EXPECT_TRUE(peer.messagesOfType(wire::kHangupCallRqst).empty());
  EXPECT_EQ(0u, capture.count(4, "(Halvane::stopMirror) "));
}

TEST_F(Mirroring, ConnectingWhileMirroringStopsReconnectsAndRestarts) {
  ASSERT_EQ(0, connect());
  ASSERT_EQ(0, controller->startMirror());
  // This one call stops the media, hangs up, logs in anew and mirrors again, and returns 0 only
  // when the restart has worked too.
  ASSERT_EQ(0, connect());  // the same server again
  EXPECT_EQ(2u, peer.connectionCount());
  EXPECT_EQ(1u, peer.messagesOfType(wire::kHangupCallRqst).size());  // the old call hung up
  EXPECT_EQ(0u, peer.messagesOfType(wire::kHangupCallRqst)[0].connection);
  EXPECT_TRUE(peer.waitForClose(0));  // the old session was given back
  EXPECT_EQ(2u, peer.messagesOfType(wire::kSetupCallRqst).size());
  // Connections count from 0, so the old call's hang-up belongs to 0 and the new setup to 1.
  EXPECT_EQ(1u, peer.messagesOfType(wire::kSetupCallRqst)[1].connection);
  EXPECT_TRUE(adapter().running);
  EXPECT_EQ(2u, adapterCalls("startMedia"));
  EXPECT_EQ(1u, adapterCalls("stopMedia"));

  // A failed login leaves the mirror stopped and returns its code.
  peer.replyToLogin(3);
  // The running mirror is stopped before the login is tried, so a refusal leaves nothing to fall
  // back on.
  EXPECT_EQ(3, connect());
  EXPECT_FALSE(adapter().running);
}

TEST_F(Mirroring, DeletingAMirroringControllerStopsTheMediaFirst) {
  MediaPort media;
  ASSERT_TRUE(mirrorTo(media));
  unsigned char datagram[64];
  // Proves that media is flowing before the deletion; otherwise the silence checked afterwards
  // would show nothing.
  ASSERT_EQ(12, media.receive(datagram, sizeof datagram));
  // Must be fetched before the reset, since the controller can no longer be asked for it
  // afterwards.
  QuorrelIntf* adapterOfIt = controller->mediaAdapter();  // never released, so still readable
  controller.reset();
  QuorrelSnapshot s;
  ASSERT_TRUE(quorrelSnapshot(adapterOfIt, &s));
  EXPECT_FALSE(s.running);
  // What was sent before the stop drains; then nothing more comes, where a
  // running adapter sends a datagram every frame interval (33 ms here).
  EXPECT_LT(media.drain(500, 100), 100);
  EXPECT_TRUE(peer.waitForClose());  // and the session was given back
}

// A host that deletes its controller from inside the notification of a
// peer's hang-up, on the I/O thread.
class DeleteOnMirrorEnd : public RecordingNotify {
 public:
  void onMirrorEnd(const int* reason) override {
    // Deletes first and records second, so a test that sees the recorded end knows the destructor
    // has returned. The recording touches only this object, never the deleted controller.
    delete controller;
    RecordingNotify::onMirrorEnd(reason);
  }
  // Set after construction, because createHalvane needs the host first. The host owns the
  // controller and the pointer dangles after the notification, so one instance serves for one
  // mirror end.
  HalvaneIntf* controller = nullptr;
};

TEST_F(Mirroring, DeletingTheControllerInsideANotificationEndsItThere) {
  DeleteOnMirrorEnd host;
  host.controller = createHalvane(&host);
  ASSERT_EQ(0, host.controller->connectServer("127.0.0.1", peer.port()));
  ASSERT_EQ(0, host.controller->startMirror());
  std::optional<CallId> call = peer.lastCallBase();
  ASSERT_TRUE(call);
  ASSERT_TRUE(peer.sendHangup(*call));
  ASSERT_TRUE(host.waitUntil([&] { return host.mirrorEnds.size() == 1; }));
  EXPECT_TRUE(peer.waitForClose());  // its session was given back
  EXPECT_EQ(std::vector<int>{2}, host.mirrorEndsSeen());
}

TEST_F(Mirroring, DestroyingTheControllerMidCallDetachesItFromTheSession) {
  ASSERT_EQ(0, connect());
  ASSERT_EQ(0, controller->startMirror());
  // The call's identity is taken while the call is up, so that requests can still name it after
  // the controller is gone.
  std::optional<CallId> call = peer.lastCallBase();
  controller.reset();
  // Requests that arrive now reach nobody.
  peer.sendModify(*call, MediaDescBytes());
  // The results of both sends are ignored, as the connection may already be closed by then.
  peer.sendHangup(*call);
  // The session was given back: it has closed its connection on the I/O
  // thread, after every callback of what it had read.
  ASSERT_TRUE(peer.waitForClose());
  EXPECT_TRUE(notify.fullscreenChangesSeen().empty());
  EXPECT_TRUE(notify.mirrorEndsSeen().empty());
}
