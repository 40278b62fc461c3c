/*
 * Tests the code that decides whether a loopback TCP connection was made by the current user,
 * going from fixed text to real sockets. The first test parses a sample of the kernel's IPv4 table
 * and searches the rows, the second feeds hand-built rows to the combined decision, and the third
 * asks the same question about connections it opens itself. Throughout, the first port argument is
 * the server's and the second the client's, so swapping them asks about the other end.
 */
#include "linux/loopback_peer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace velmora::runner;

class TestLoopbackPeer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheKernelsTable()
    {
        // Addresses as the kernel prints its network-order words, ports as plain numbers.
        const QByteArray text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt "
                                "  uid  timeout inode\n"
                                "   0: 0100007F:C019 00000000:0000 0A 00000000:00000000 00:00000000 00000000 "
                                " 1000        0 111 1 0\n"
                                "   1: 0100007F:C019 0100007F:D431 01 00000000:00000000 00:00000000 00000000 "
                                " 1000        0 222 1 0\n"
                                "   2: 0100007F:D431 0100007F:C019 01 00000000:00000000 00:00000000 00000000 "
                                " 1000        0 333 1 0\n"
                                "   3: 0200007F:D432 0100007F:C019 01 00000000:00000000 00:00000000 00000000 "
                                " 1000        0 444 1 0\n"
                                "   4: 0100007F:D433 0100007F:C019 06 00000000:00000000 00:00000000 00000000 "
                                "    0        0 0 3 0\n"
                                "   5: garbage\n"
                                "   6: 0100007F:ZZZZ 0100007F:C019 01 00000000:00000000 00:00000000 00000000 "
                                " 1000        0 555 1 0\n";
        const QList<TcpRow> rows = parseTcpTable(text);
        // Seven lines follow the header, but the garbage line and the one with port ZZZZ are
        // dropped without ending the parse, which leaves five rows. Rows 0 to 4 keep the indexes
        // printed in the sample.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].localAddress, 0x7F000001u);
        QCOMPARE(rows[0].localPort, quint16(49177));
        QVERIFY(rows[0].state == TcpState::Listening);
        QVERIFY(rows[1].state == TcpState::Established);
        QVERIFY(rows[4].state == TcpState::Other);
        QCOMPARE(rows[3].localAddress, 0x7F000002u);
        QCOMPARE(rows[1].uid, 1000);
        QCOMPARE(rows[2].inode, 333u);

        // The client's end: from the peer port to our port; never the server's own row.
        const TcpRow *client = findLoopbackClientRow(rows, 49177, 0xD431);
        QVERIFY(client);
        QCOMPARE(client->inode, 333u);
        // With the ports exchanged the search finds row 1, the server's accepted end, so by itself
        // it cannot tell which end is the server.
        QCOMPARE(findLoopbackClientRow(rows, 0xD431, 49177)->inode, 222u);
        QVERIFY2(!findLoopbackClientRow(rows, 49177, 0xD432), "127.0.0.2 is not our loopback end");
        QVERIFY2(!findLoopbackClientRow(rows, 49177, 0xD433), "a closing connection does not count");
        QVERIFY(!findLoopbackClientRow(rows, 49177, 1));
        QVERIFY(hasOwnLoopbackListener(rows, 49177, 1000));
        QVERIFY(!hasOwnLoopbackListener(rows, 49177, 1001));
        QVERIFY2(!hasOwnLoopbackListener(rows, 0xD431, 1000), "a connected port is no listener");
    }

    // The decision over a table already read: our listener and the connection's two ends.
    void decidesOverParsedRows_data()
    {
        QTest::addColumn<qint64>("clientUid");
        QTest::addColumn<quint16>("localPort");
        QTest::addColumn<quint16>("peerPort");
        QTest::addColumn<bool>("peer");
        QTest::newRow("our user's client") << qint64(1000) << quint16(49177) << quint16(0xD431) << true;
        QTest::newRow("another user's client") << qint64(1001) << quint16(49177) << quint16(0xD431) << false;
        // A row from 49177 to 0xD431 exists here, but nothing listens on 0xD431, so the result
        // must be null.
        QTest::newRow("ports the wrong way round") << qint64(1000) << quint16(0xD431) << quint16(49177) << false;
    }
    void decidesOverParsedRows()
    {
        QFETCH(qint64, clientUid);
        QFETCH(quint16, localPort);
        QFETCH(quint16, peerPort);
        QFETCH(bool, peer);
        constexpr quint32 loopback = 0x7F000001;
        // Only the client row's uid varies between cases; the listener stays with uid 1000, the
        // one passed as ours below.
        const QList<TcpRow> rows{
            {loopback, 49177, 0, 0, TcpState::Listening, 1000, 111},                    // our listener
            {loopback, 49177, loopback, 0xD431, TcpState::Established, 1000, 222},      // its accepted end
            {loopback, 0xD431, loopback, 49177, TcpState::Established, clientUid, 333}, // the client's end
        };
        const TcpRow *client = loopbackPeerRow(rows, localPort, peerPort, 1000);
        QCOMPARE(client != nullptr, peer);
        if (client)
            QCOMPARE(client->inode, 333u);
    }

    // Both ends live in this process, so their sockets belong to the user running the test and the
    // real table must give a yes.
    void checksLiveConnections()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        // No event loop runs inside the slot, so the connection has to be waited for explicitly.
        // The accepted socket is a child of the server and needs no delete.
        QVERIFY(server.waitForNewConnection(5000));
        QTcpSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        // Copied now because a socket reports port 0 once it is aborted, and the check after the
        // abort still needs the old number.
        const quint16 serverPort = server.serverPort();
        const quint16 clientPort = client.localPort();

        QVERIFY(isLoopbackPeerOfCurrentUser(serverPort, clientPort));
        QVERIFY2(!isLoopbackPeerOfCurrentUser(clientPort, serverPort), "the ports the wrong way round");
        QVERIFY(!isLoopbackPeerOfCurrentUser(serverPort, serverPort));
        QVERIFY(!isLoopbackPeerOfCurrentUser(serverPort, 0));
        QVERIFY(!isLoopbackPeerOfCurrentUser(0, clientPort));

        client.abort();
        accepted->abort();
        QVERIFY2(!isLoopbackPeerOfCurrentUser(serverPort, clientPort), "a closed connection is not there");

        // A client on the IPv6 loopback is not in the IPv4 table.
        QTcpServer server6;
        // Skipping this late keeps the IPv4 checks above in force on a machine without IPv6.
        if (!server6.listen(QHostAddress::LocalHostIPv6))
            QSKIP("no IPv6 loopback here");
        QTcpSocket client6;
        client6.connectToHost(QHostAddress::LocalHostIPv6, server6.serverPort());
        QVERIFY(client6.waitForConnected(5000));
        QVERIFY(server6.waitForNewConnection(5000));
        QVERIFY(!isLoopbackPeerOfCurrentUser(server6.serverPort(), client6.localPort()));
    }
};

QTEST_GUILESS_MAIN(TestLoopbackPeer)
#include "tst_loopback_peer.moc"
