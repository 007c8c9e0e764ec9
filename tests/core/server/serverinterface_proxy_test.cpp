#include "core/server/serverinterface.h"

#include "core/base/digest.h"

#include "core/nuvoptions.h"
#include "core/server/connectiondetails.h"
#include "core/server/ntlm.h"
#include "core/base/textutil.h"
#include "core/base/trace.h"
#include "support/coreapp.h"
#include "support/ftpserver.h"
#include "support/scriptedpeer.h"
#include "support/squidproxy.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using testsupport::CFtpServer;
using testsupport::CScriptedPeer;
using testsupport::Exists;
using testsupport::HeaderKeys;
using testsupport::HeaderValue;
using testsupport::ReadFile;
using testsupport::WriteFile;

const char kBody[] = "PK\x03\x04 archive body";

std::string Hex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

std::string Bytes(const char* hex) { return QByteArray::fromHex(hex).toStdString(); }

std::string Base64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string Le16(size_t value) { return {char(value & 0xFF), char(value >> 8)}; }

/// The NTLM message a request carries, decoded; empty when it carries none.
std::string NtlmMessage(const std::string& request)
{
    const std::string value = HeaderValue(request, "Proxy-Authorization");
    if (value.compare(0, 5, "NTLM ") != 0)
        return std::string();
    return QByteArray::fromBase64(QByteArray::fromStdString(value.substr(5))).toStdString();
}

int MessageType(const std::string& message) { return message.size() > 8 ? message[8] : 0; }

std::string ComputerName()
{
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    const std::string name = buffer;
    return name.substr(0, name.find('.'));
}

std::string Answer(const std::string& statusLine, const std::string& headers,
                   const std::string& body = std::string())
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kOffer = Answer("407 Proxy Authentication Required",
                                  "Proxy-Authenticate: NTLM\r\n");

std::string Challenge(const std::string& base64)
{
    return Answer("407 Proxy Authentication Required", "Proxy-Authenticate: NTLM " + base64 + "\r\n");
}

/// A challenge message carrying the server challenge 0123456789abcdef.
const std::string kType2 = std::string("NTLMSSP\0", 8) +
                           Bytes("02000000" "0c000c00" "30000000" "01028100"
                                 "0123456789abcdef" "0000000000000000");

/// Behaves as an NTLM proxy does: authentication belongs to a connection, so a type-3
/// message on a connection that never negotiated gets a fresh offer.
std::string NtlmProxy(const CScriptedPeer::Request& request, int& negotiatedOn)
{
    const std::string message = NtlmMessage(request.text);
    switch (MessageType(message)) {
    case 1:
        negotiatedOn = request.connection;
        return Challenge(Base64(kType2));
    case 3:
        if (negotiatedOn == request.connection)
            return Answer("200 OK", "", kBody);
        return kOffer;
    default:
        return kOffer;
    }
}

class ScriptedProxyTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        testsupport::EnsureCoreApplication();
        m_Details.SetUserName("tester");
        m_Details.SetPassword("secret");
        m_Details.SetServer("files.example:2121");
        m_Details.SetProxyServer("127.0.0.1");
        m_Details.SetProxyUsername("User");
        m_Details.SetProxyDomain("Domain");
        m_Details.SetProxyPassword("Password");
        m_Details.SetTransferTimeout(15);   // generous: a busy machine must not fail a transfer
    }
    void UsePeer(const CScriptedPeer& peer) { m_Details.SetProxyPort(peer.Port()); }
    /// A download through peer fails (10) after exactly requests requests and leaves no file.
    void ExpectFailureAfter(const CScriptedPeer& peer, size_t requests)
    {
        UsePeer(peer);
        ServerInterface engine(&m_Details);
        EXPECT_EQ(ServerInterface::TRANSFER_FAILED,
                  engine.GetFile("/software/comp.zip", Path(), false));
        EXPECT_EQ(requests, peer.Requests().size());
        EXPECT_FALSE(Exists(Path("comp.zip")));
    }

    CConnectionDetails m_Details;
};

TEST_F(ScriptedProxyTest, RequestCarriesTheAbsoluteUrlAndTheHeadersInOrder)
{
    CScriptedPeer peer([](const CScriptedPeer::Request&, int) {
        return Answer("200 OK", "", kBody);
    });
    UsePeer(peer);
    ServerInterface engine(&m_Details);
    ASSERT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false));
    EXPECT_EQ(kBody, ReadFile(Path("comp.zip")));

    const auto requests = peer.Requests();
    ASSERT_EQ(1u, requests.size());
    const std::string& text = requests[0].text;
    EXPECT_EQ("GET ftp://tester:secret@files.example:2121/software/comp.zip HTTP/1.1",
              SplitLines(text)[0]);
    std::vector<std::string> keys;
    for (const std::string& key : HeaderKeys(text))
        keys.push_back(ToLower(key));
    EXPECT_EQ((std::vector<std::string>{"host", "user-agent", "accept", "cache-control"}), keys);
    EXPECT_EQ("files.example:2121", HeaderValue(text, "host"));
    EXPECT_EQ("Tessom-Install-Tool/2.0.21", HeaderValue(text, "user-agent"));
    EXPECT_EQ("*/*", HeaderValue(text, "Accept"));
    EXPECT_EQ("no-cache", HeaderValue(text, "Cache-Control"));
}

TEST_F(ScriptedProxyTest, NetworkTraceMasksThePasswordInTheRequestTarget)
{
    CScriptedPeer peer([](const CScriptedPeer::Request&, int) {
        return Answer("200 OK", "", kBody);
    });
    UsePeer(peer);
    NetTraceOn(true);
    {
        ServerInterface engine(&m_Details);
        ASSERT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false));
    }
    NetTraceOn(false);
    const std::string log = ReadFile(Path("FTPLog.txt"));
    EXPECT_NE(std::string::npos, log.find("GET ftp://tester:******@files.example:2121/"));
    EXPECT_EQ(std::string::npos, log.find("secret"));
}

// The connection test fetches the list into memory: a local file of that name is no
// obstacle and stays as it is.
TEST_F(ScriptedProxyTest, ConnectionTestIgnoresALocalFileOfTheListsName)
{
    CScriptedPeer peer([](const CScriptedPeer::Request&, int) {
        return Answer("200 OK", "", "list text\n");
    });
    UsePeer(peer);
    WriteFile(Path("distributions.txt"), "mine");
    ServerInterface engine(&m_Details);
    EXPECT_EQ(0, engine.TestConnection());
    EXPECT_EQ("list text\n", engine.GetFileTextData());
    EXPECT_EQ("mine", ReadFile(Path("distributions.txt")));
}

TEST_F(ScriptedProxyTest, NtlmExchangeOnOneConnectionAndAFreshOneAfterClosing)
{
    int negotiatedOn = 0;
    CScriptedPeer peer([&negotiatedOn](const CScriptedPeer::Request& request, int) {
        return NtlmProxy(request, negotiatedOn);
    });
    UsePeer(peer);
    ServerInterface engine(&m_Details);
    ASSERT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false));
    EXPECT_EQ(kBody, ReadFile(Path("comp.zip")));

    auto requests = peer.Requests();
    ASSERT_EQ(3u, requests.size());
    for (const auto& request : requests)
        EXPECT_EQ(1, request.connection);
    EXPECT_EQ("", NtlmMessage(requests[0].text));

    const std::string host = ComputerName();
    const std::string type1 = std::string("NTLMSSP\0", 8) + Bytes("01000000" "07b200a0") +
                              Le16(6) + Le16(6) + Le16(32 + host.size()) + Le16(0) +
                              Le16(host.size()) + Le16(host.size()) + Le16(32) + Le16(0) +
                              host + "DOMAIN";
    EXPECT_EQ(Hex(type1), Hex(NtlmMessage(requests[1].text)));
    std::vector<std::string> keys;
    for (const std::string& key : HeaderKeys(requests[1].text))
        keys.push_back(ToLower(key));
    EXPECT_EQ((std::vector<std::string>{"host", "user-agent", "accept", "cache-control",
                                        "proxy-authorization", "authorization",
                                        "proxy-connection"}),
              keys);
    EXPECT_EQ(HeaderValue(requests[1].text, "Proxy-Authorization"),
              HeaderValue(requests[1].text, "Authorization"));
    EXPECT_EQ("Keep-Alive", HeaderValue(requests[1].text, "Proxy-Connection"));

    const std::string type3 = NtlmMessage(requests[2].text);
    const size_t names = 2 * (6 + 4 + host.size());
    ASSERT_EQ(112 + names, type3.size());
    EXPECT_EQ(Hex(std::string("D\0O\0M\0A\0I\0N\0U\0s\0e\0r\0", 20)), Hex(type3.substr(64, 20)));
    EXPECT_EQ("98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13",
              Hex(type3.substr(64 + names, 24)));
    EXPECT_EQ("67c43011f30298a2ad35ece64f16331c44bdbed927841f94",
              Hex(type3.substr(88 + names, 24)));

    // The proxy sees a new connection: the stored type-3 is answered with an offer, and
    // the request runs its own exchange instead of failing.
    engine.CloseConnections();
    ASSERT_EQ(0, engine.GetFile("/software/second.zip", Path(), false));
    EXPECT_EQ(kBody, ReadFile(Path("second.zip")));
    requests = peer.Requests();
    ASSERT_EQ(6u, requests.size());
    const int types[] = {3, 1, 3};
    for (size_t i = 3; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(2, requests[i].connection);
        EXPECT_EQ(types[i - 3], MessageType(NtlmMessage(requests[i].text)));
    }

    // While the connection lives, later requests carry the type-3 and need no exchange.
    ASSERT_EQ(0, engine.GetFile("/software/third.zip", Path(), false));
    EXPECT_EQ(7u, peer.Requests().size());
}

TEST_F(ScriptedProxyTest, RepeatedOfferOrChallengeEndsTheRequest)
{
    struct Case {
        const char* name;
        std::function<std::string(const CScriptedPeer::Request&)> script;
        size_t requests;
    };
    const Case cases[] = {
        {"offers only", [](const CScriptedPeer::Request&) { return kOffer; }, 2},
        {"challenges only",
         [](const CScriptedPeer::Request&) { return Challenge(Base64(kType2)); }, 2},
        {"refused type-3",
         [](const CScriptedPeer::Request& r) {
             return MessageType(NtlmMessage(r.text)) == 0 ? kOffer : Challenge(Base64(kType2));
         },
         3},
        {"challenge not Base64",
         [](const CScriptedPeer::Request& r) {
             const int type = MessageType(NtlmMessage(r.text));
             return type == 0 ? kOffer : type == 1 ? Challenge("!!!!") : Challenge(Base64(kType2));
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer peer([&c](const CScriptedPeer::Request& r, int) { return c.script(r); });
        ExpectFailureAfter(peer, c.requests);
    }
}

TEST_F(ScriptedProxyTest, ZeroChallengeStillYieldsAType3)
{
    CScriptedPeer peer([](const CScriptedPeer::Request& r, int) {
        const int type = MessageType(NtlmMessage(r.text));
        return type == 0 ? kOffer : type == 1 ? Challenge("TlRM!") : Answer("200 OK", "", kBody);
    });
    UsePeer(peer);
    ServerInterface engine(&m_Details);
    ASSERT_EQ(0, engine.GetFile("/software/comp.zip", Path(), true));
    const std::string type3 = NtlmMessage(peer.Requests().at(2).text);
    const size_t names = 2 * (6 + 4 + ComputerName().size());
    ASSERT_EQ(112 + names, type3.size());
    EXPECT_EQ(Hex(ntlm::Response(ntlm::LmHash("Password"), std::string(8, '\0'))),
              Hex(type3.substr(64 + names, 24)));
}

TEST_F(ScriptedProxyTest, BodyWithoutArchiveSignatureLeavesAnEmptyFile)
{
    CScriptedPeer peer([](const CScriptedPeer::Request&, int) {
        return Answer("200 OK", "", "hello, not an archive");
    });
    UsePeer(peer);
    ServerInterface engine(&m_Details);
    ASSERT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false));
    EXPECT_TRUE(engine.IsFileCorrupt());
    EXPECT_TRUE(Exists(Path("comp.zip")));
    EXPECT_EQ("", ReadFile(Path("comp.zip")));

    ASSERT_EQ(0, engine.GetFile("/software/list.txt", Path(), true));   // text is never examined
    EXPECT_EQ("hello, not an archive", engine.GetFileTextData());
}

TEST_F(ScriptedProxyTest, FailedAnswersGiveTenAndNoFile)
{
    struct Case {
        const char* name;
        std::string answer;
        size_t requests;
    };
    const Case cases[] = {
        {"not found", Answer("404 Not Found", "", "gone"), 1},
        {"forbidden", Answer("403 Forbidden", "", "no"), 1},
        {"unknown authentication", Answer("401 Unauthorized", "", ""), 1},
        {"server error twice", Answer("502 Bad Gateway", "", "down"), 2},
        {"garbage", "NONSENSE FROM A BROKEN PEER\r\n\r\n", 1},
        {"closed mid-reply",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nPK0123" +
             std::string(CScriptedPeer::kThenClose),
         1},
        {"closed without answer", CScriptedPeer::kThenClose, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer peer([&c](const CScriptedPeer::Request&, int) { return c.answer; });
        ExpectFailureAfter(peer, c.requests);
    }
}

// A partial file is continued only by the answer that starts where it ends. The whole file
// instead of the range is taken from its start; a range from elsewhere, one that ends short
// (a proxy was seen to skip the offset twice) or a refusal gives a second, plain request.
TEST_F(ScriptedProxyTest, ResumeTakesOnlyTheRangeThatContinuesThePartialFile)
{
    const std::string file = kBody + std::string(2000, 'r');
    const std::string rest = file.substr(1000);
    const std::string range = "Content-Range: bytes 1000-" + std::to_string(file.size() - 1) + "/" +
                              std::to_string(file.size()) + "\r\n";
    const struct { const char* name; std::string ranged; size_t requests; } cases[] = {
        {"the rest", Answer("206 Partial Content", range, rest), 1},
        {"the whole file", Answer("200 OK", "", file), 1},
        {"another range", Answer("206 Partial Content", "Content-Range: bytes 0-9/10\r\n", "0123456789"), 2},
        {"short", "HTTP/1.1 206 Partial Content\r\n" + range + "Content-Length: " +
                      std::to_string(rest.size()) + "\r\n\r\n" + rest.substr(0, 10) +
                      CScriptedPeer::kThenClose, 2},
        {"refused", Answer("416 Range Not Satisfiable", ""), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPeer peer([&](const CScriptedPeer::Request& request, int) {
            return HeaderValue(request.text, "Range").empty() ? Answer("200 OK", "", file) : c.ranged;
        });
        UsePeer(peer);
        WriteFile(Path("comp.zip.part"), file.substr(0, 1000));
        ::unlink(Path("comp.zip").c_str());
        ServerInterface engine(&m_Details);
        EXPECT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false));
        EXPECT_TRUE(file == ReadFile(Path("comp.zip")));
        EXPECT_FALSE(Exists(Path("comp.zip.part")));
        ASSERT_EQ(c.requests, peer.Requests().size());
        EXPECT_EQ("bytes=1000-", HeaderValue(peer.Requests()[0].text, "Range"));
    }
}

TEST_F(ScriptedProxyTest, MissingProxyDomainCannotAnswerAnOffer)
{
    m_Details.SetProxyDomain("");
    CScriptedPeer peer([](const CScriptedPeer::Request&, int) { return kOffer; });
    UsePeer(peer);
    ServerInterface engine(&m_Details);
    EXPECT_EQ(ServerInterface::TRANSFER_FAILED,
              engine.GetFile("/software/comp.zip", Path(), false));
    EXPECT_EQ(1u, peer.Requests().size());
}

/// A real FTP server behind a real squid that demands NTLM.
class SquidProxyTest : public testsupport::TempDirTest {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureCoreApplication();
        s_Peers = new Peers;
        const std::string root = s_Peers->dir.path().toStdString() + "/served";
        WriteFile(root + "/software/distributions.txt", "line one\n");
        WriteFile(root + "/software/comp.zip", s_Peers->archive);
        WriteFile(root + "/software/other.zip", s_Peers->archive);
        ASSERT_TRUE(s_Peers->ftp.Start(root, s_Peers->dir.path().toStdString() + "/ftp.log"));
        ASSERT_TRUE(s_Peers->squid.Start()) << s_Peers->squid.Diagnostics();
    }
    static void TearDownTestSuite()
    {
        delete s_Peers;
        s_Peers = nullptr;
    }
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_NE(nullptr, s_Peers);
        m_Details.SetUserName(CFtpServer::kUser);
        m_Details.SetPassword(CFtpServer::kPassword);
        m_Details.SetServer(s_Peers->ftp.Address());
        m_Details.SetProxyServer("127.0.0.1");
        m_Details.SetProxyPort(s_Peers->squid.Port());
        m_Details.SetProxyUsername("User");
        m_Details.SetProxyDomain("Domain");
        m_Details.SetProxyPassword("Password");
        m_Details.SetTransferTimeout(15);
    }

    /// The access-log lines for one file: "port status user url". squid logs a request when
    /// it is done with it, which may be just after the client is: wait for the line of the
    /// successful one.
    static std::vector<std::vector<std::string>> LogLines(const std::string& file,
                                                          bool waitForSuccess = false)
    {
        QFileSystemWatcher watcher({QString::fromStdString(s_Peers->squid.AccessLogPath())});
        QElapsedTimer clock;
        clock.start();
        const auto succeeded = [&] {
            for (const auto& line : ReadLogLines(file)) {
                if (line.size() > 1 && line[1] == "200")
                    return true;
            }
            return false;
        };
        while (waitForSuccess && !succeeded() && clock.elapsed() < 5000) {
            QEventLoop loop;
            QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop,
                             &QEventLoop::quit);
            QTimer::singleShot(500, &loop, &QEventLoop::quit);   // a change just missed
            loop.exec();
        }
        return ReadLogLines(file);
    }
    static std::vector<std::vector<std::string>> ReadLogLines(const std::string& file)
    {
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : SplitLines(s_Peers->squid.AccessLog())) {
            if (line.find("/software/" + file) != std::string::npos)
                lines.push_back(SplitFields(line, ' '));
        }
        return lines;
    }

    struct Peers {
        QTemporaryDir dir;
        std::string archive = "PK\x03\x04" + std::string(100000, 'z');
        CFtpServer ftp;
        testsupport::CSquidProxy squid;
    };
    static Peers* s_Peers;
    CConnectionDetails m_Details;
};

SquidProxyTest::Peers* SquidProxyTest::s_Peers = nullptr;

TEST_F(SquidProxyTest, DownloadsThroughNtlmOnOneConnectionAndAgainAfterClosing)
{
    ServerInterface engine(&m_Details);
    ASSERT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false))
        << engine.GetErrorString() << s_Peers->squid.AccessLog();
    EXPECT_EQ(s_Peers->archive, ReadFile(Path("comp.zip")));
    auto lines = LogLines("comp.zip", true);
    ASSERT_EQ(3u, lines.size()) << s_Peers->squid.AccessLog();
    EXPECT_EQ("407", lines[0][1]);
    EXPECT_EQ("407", lines[1][1]);
    EXPECT_EQ("200", lines[2][1]);
    EXPECT_EQ("user", ToLower(lines[2][2]));
    EXPECT_EQ(lines[0][0], lines[1][0]);   // one client port: one connection
    EXPECT_EQ(lines[1][0], lines[2][0]);

    engine.CloseConnections();
    ASSERT_EQ(0, engine.GetFile("/software/other.zip", Path(), false))
        << engine.GetErrorString() << s_Peers->squid.AccessLog();
    EXPECT_EQ(s_Peers->archive, ReadFile(Path("other.zip")));
    lines = LogLines("other.zip", true);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 3u) << s_Peers->squid.AccessLog();
    EXPECT_EQ("200", lines.back()[1]) << s_Peers->squid.AccessLog();
    for (const auto& line : lines)
        EXPECT_EQ(lines[0][0], line[0]);   // the fresh exchange ran on the new connection
}

// A download cut off half-way through the NTLM proxy keeps what arrived; the next one asks the
// proxy for the rest, and the proxy asks the server (REST). squid 5 skips the offset a second
// time in what it sends back, so its answer ends short and the file is fetched whole again.
TEST_F(SquidProxyTest, CutOffDownloadIsResumedThroughTheProxy)
{
    const std::string root = s_Peers->dir.path().toStdString() + "/served";
    CFtpServer ftp;
    CFtpServer::Options options;
    options.dropFile = "comp.zip";
    options.dropAfter = 40000;
    ASSERT_TRUE(ftp.Start(root, Path("ftp.log"), options));
    m_Details.SetServer(ftp.Address());
    ServerInterface engine(&m_Details);
    EXPECT_NE(0, engine.GetFile("/software/comp.zip", Path(), false));
    const std::string part = ReadFile(Path("comp.zip.part"));
    ASSERT_FALSE(part.empty());
    EXPECT_TRUE(s_Peers->archive.compare(0, part.size(), part) == 0);

    ftp.ClearLog();
    const std::string digest = FileSha256(root + "/software/comp.zip");
    EXPECT_EQ(0, engine.GetFile("/software/comp.zip", Path(), false, digest));
    EXPECT_TRUE(s_Peers->archive == ReadFile(Path("comp.zip")));
    EXPECT_FALSE(Exists(Path("comp.zip.part")));
    EXPECT_EQ(digest, engine.GetReceivedDigest());
    EXPECT_EQ(1, ftp.Count("REST " + std::to_string(part.size())));
}

TEST_F(SquidProxyTest, ConnectionTestFetchesTheListIntoMemory)
{
    ServerInterface engine(&m_Details);
    EXPECT_EQ(0, engine.TestConnection()) << engine.GetErrorString();
    EXPECT_TRUE(engine.IsConnected());
    EXPECT_NE(std::string::npos, engine.GetFileTextData().find("line one"));
    EXPECT_FALSE(Exists(Path("distributions.txt")));
}

TEST_F(SquidProxyTest, MissingFileAndRefusedCredentialsFail)
{
    ServerInterface engine(&m_Details);
    EXPECT_EQ(ServerInterface::TRANSFER_FAILED,
              engine.GetFile("/software/missing.zip", Path(), false));
    EXPECT_FALSE(Exists(Path("missing.zip")));

    m_Details.SetProxyUsername("refused");
    ServerInterface refused(&m_Details);
    EXPECT_EQ(ServerInterface::TRANSFER_FAILED,
              refused.GetFile("/software/denied.zip", Path(), false));
    EXPECT_FALSE(Exists(Path("denied.zip")));
    EXPECT_LE(LogLines("denied.zip").size(), 3u) << s_Peers->squid.AccessLog();   // no loop
}

}  // namespace
