#include "common/net/CaptureLink.h"

TCaptureLink::TCaptureLink(std::shared_ptr<TTrafficCapture> Capture)
    : Capture(std::move(Capture))
{
}

TCaptureLink::~TCaptureLink()
{
    if (Capture && Ends)
        Capture->Ended(*Ends);
}

void TCaptureLink::RecordNow(const TConnection& Connection, bool FromClient, std::span<const uint8_t> Bytes)
{
    // Asked once: the ends stay what they were even after the peer has gone.
    if (!Ends)
        Ends = Connection.Endpoints();
    if (Ends)
        Capture->Record(*Ends, FromClient, Bytes);
}
