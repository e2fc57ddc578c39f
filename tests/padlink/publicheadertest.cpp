// Links against padlink2 through its public header only.
#include <padlink2/board.h>

#include <gtest/gtest.h>

TEST(PadlinkPublic, NonePortIsNotSupported)
{
    kelvra::wbapi::Port port;
    port.set_type(kelvra::wbapi::Port::NONE);
    kelvra::Board board(port, nullptr, nullptr);
    EXPECT_EQ(board.Connect(), 3);
    EXPECT_FALSE(board.IsConnected());
}
