/*
 * Answers TWAIN triplets from a script, so that the engine can be driven without a device. A test
 * fills the public fields; the engine then calls Entry, which logs each triplet and answers it
 * from those fields. Private cursors say which source, page and strip come next: a memory transfer
 * moves the strip on, and MSG_ENDXFER moves the page on and starts its strips anew. A failure
 * leaves its condition code behind for the DAT_STATUS ask that follows it. Afterwards the test
 * reads the log, the containers set and the other recorded values.
 */
#pragma once
// A source manager and source of the tests' own making for the scanner engine: scripted
// sources, capabilities, events, pages (strips, native bitmaps, files) and failures, and a log
// of every triplet it was handed, in order.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "rstwain.h"

namespace rs::test {

// One answer to a memory transfer. With TWRC_FAILURE or TWRC_CANCEL in Rc, nothing is copied and
// only Condition counts; with any other code the rows and the geometry are handed over.
struct TFakeTwainStrip {
    std::vector<uint8_t> Data; // the rows
    uint32_t BytesPerRow = 0, Columns = 0, Rows = 0, XOffset = 0, YOffset = 0;
    uint16_t Rc = twain::TWRC_SUCCESS; // TWRC_XFERDONE for the last
    uint16_t Condition = 0;            // with a failure
    // A value of 0 or more is reported as it stands, so a strip can claim another count than the
    // bytes really copied.
    int32_t BytesWritten = -1;         // -1: the data's size
};

// One sheet of the script. The transfer the engine asks for decides whether Strips, Dib or
// FileBytes is used, so a page may carry several of them and a test can see which one was taken.
struct TFakeTwainPage {
    TW_IMAGEINFO Info;
    // Told only while HasInfoAfter is set and the page's transfer is done; MSG_ENDXFER ends that
    // state for the next page.
    TW_IMAGEINFO InfoAfter; // what the information says after the transfer (a size found late)
    bool HasInfoAfter = false;
    uint16_t InfoRc = twain::TWRC_SUCCESS;
    uint16_t InfoCondition = 0;
    std::vector<TFakeTwainStrip> Strips;
    std::vector<uint8_t> Dib;       // a native transfer
    std::vector<uint8_t> FileBytes; // a file transfer writes these whatever the name says
    uint16_t FileFormat = twain::TWFF_BMP;
    std::string Caption;
};

class TFakeTwainSource : public TwainTransport {
  public:
    std::vector<std::string> Names{"Fake Scanner"};
    // Also given to an identity that is opened without a name, as a manager opens its default
    // source.
    std::string DefaultName = "Fake Scanner";
    std::map<uint16_t, TW_CAPABILITY> Caps; // what MSG_GET answers; others are unsupported
    std::set<uint16_t> RefuseSet;           // MSG_SET fails on these
    // Taken from the front, one for each event ask. Once the list is empty the source is idle.
    std::vector<uint16_t> Events;           // what processing an event tells, in order
    std::vector<TFakeTwainPage> Pages;
    // A refused opening leaves the condition TWCC_NODS, a refused enabling TWCC_BUMMER.
    uint16_t OpenDSRc = twain::TWRC_SUCCESS, EnableRc = twain::TWRC_SUCCESS;
    uint32_t Preferred = 0;
    std::vector<uint8_t> CustomData{'f', 'a', 'k', 'e'};
    // The exception leaves Entry itself, so the engine has to catch it and still close the source.
    bool ThrowOnEnable = false;

    std::vector<std::string> Log;       // one line per triplet
    // A refused container is kept here too, because it is recorded before the refusal; one for an
    // unsupported capability is not.
    std::vector<TW_CAPABILITY> Sent;    // the containers set, in order
    std::vector<uint8_t> CustomDataSet; // what the engine restored
    std::vector<std::string> FileNames; // the names a file transfer was given
    TW_USERINTERFACE LastUI;
    TW_IMAGELAYOUT LastLayout;
    bool LayoutSet = false;
    // Goes up with a successful MSG_OPENDS and down with each MSG_CLOSEDS, so anything but 0 after
    // a run means an opening and closing that do not match.
    int32_t Opened = 0; // sources open now

    // Replaces an earlier answer for the same capability, which lets a test override what its
    // fixture has set.
    void Cap(uint16_t Id, uint16_t ConType, std::vector<uint8_t> Block) {
        TW_CAPABILITY c;
        c.Cap = Id;
        c.ConType = ConType;
        c.hContainer = std::move(Block);
        Caps[Id] = std::move(c);
    }
    // Value is the raw item of 32 bits: a fixed-point number must come in as its bits, such as
    // Fix32Bits(300), not as 300.
    void One(uint16_t Id, uint16_t Type, uint32_t Value) {
        Cap(Id, twain::TWON_ONEVALUE, TwainOneValue(Type, Value));
    }

    // The lines of the log that are not capability or status asks (the state triplets).
    std::vector<std::string> States() const {
        std::vector<std::string> r;
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        for (const std::string& l : Log)
            if (l.rfind("CAPABILITY", 0) != 0 && l.rfind("STATUS", 0) != 0)
                r.push_back(l);
        return r;
    }
    // The capabilities asked or set, in order ("GET 0101", "SET 0101").
    std::vector<std::string> CapLines() const {
        std::vector<std::string> r;
        // The prefix "CAPABILITY/" has 11 characters, so "CAPABILITY/GET 0101" becomes "GET 0101".
        for (const std::string& l : Log)
            if (l.rfind("CAPABILITY", 0) == 0)
                r.push_back(l.substr(11));
        return r;
    }

    // A null Dest addresses the manager, any other the source. The line is logged before the
    // answer is chosen, so refused triplets and the one that throws are in the log as well. The
    // type behind pData follows from DAT and is not checked.
    uint16_t Entry(TW_IDENTITY* Origin, TW_IDENTITY* Dest, uint32_t DG, uint16_t DAT, uint16_t MSG,
                   void* pData) override {
        using namespace twain;
        std::string line = DatName(DAT) + "/" + MsgName(MSG);
        // The code is added as four hex digits, since the tests compare these lines as text. A
        // blank, four digits and the closing zero take 6 of the 8 bytes.
        if (DAT == DAT_CAPABILITY && pData) {
            char b[8];
            std::snprintf(b, sizeof b, " %.4x", static_cast<TW_CAPABILITY*>(pData)->Cap);
            line += b;
        }
        // The message is dropped, so that all event asks give the same line and a caller can fold
        // a run of them into one.
        if (DAT == DAT_EVENT)
            line = "EVENT";
        Log.push_back(line);
        if (!Dest) {
            switch (DAT) {
            case DAT_PARENT:
                return TWRC_SUCCESS;
            // Reading the condition does not clear it, and neither does a later success: it stays
            // that of the last answer other than TWRC_SUCCESS.
            case DAT_STATUS:
                static_cast<TW_STATUS*>(pData)->ConditionCode = fLastCondition;
                return TWRC_SUCCESS;
            case DAT_IDENTITY: {
                auto* id = static_cast<TW_IDENTITY*>(pData);
                if (MSG == MSG_GETFIRST)
                    fCursor = 0;
                // MSG_GETFIRST only rewinds and then shares the path of MSG_GETNEXT. With the
                // names A and B the answers are A with Id 1, B with Id 2, then TWRC_ENDOFLIST.
                if (MSG == MSG_GETFIRST || MSG == MSG_GETNEXT) {
                    if (fCursor >= Names.size())
                        return Remember(TWRC_ENDOFLIST);
                    id->Id = static_cast<uint32_t>(fCursor + 1);
                    id->ProductName = Names[fCursor++];
                    return TWRC_SUCCESS;
                }
                if (MSG == MSG_GETDEFAULT) {
                    id->ProductName = DefaultName;
                    return TWRC_SUCCESS;
                }
                if (MSG == MSG_OPENDS) {
                    // Refused before Opened is counted, so the engine owes no MSG_CLOSEDS for it.
                    if (OpenDSRc != TWRC_SUCCESS)
                        return Remember(OpenDSRc, TWCC_NODS);
                    if (id->ProductName.empty())
                        id->ProductName = DefaultName;
                    ++Opened;
                    return TWRC_SUCCESS;
                }
                if (MSG == MSG_CLOSEDS) {
                    --Opened;
                    return TWRC_SUCCESS;
                }
                return Remember(TWRC_FAILURE, TWCC_BADPROTOCOL);
            }
            default:
                return Remember(TWRC_FAILURE, TWCC_BADPROTOCOL);
            }
        }
        (void)Origin;
        (void)DG;
        switch (DAT) {
        case DAT_STATUS:
            static_cast<TW_STATUS*>(pData)->ConditionCode = fLastCondition;
            return TWRC_SUCCESS;
        case DAT_CAPABILITY: {
            auto* c = static_cast<TW_CAPABILITY*>(pData);
            // A caption of the current page goes before anything in Caps. Its block is built by
            // hand: the item type in two bytes, low byte first, then the text and a closing zero.
            // It has to be asked before MSG_ENDXFER, which moves on to the next page.
            if (MSG == MSG_GET && c->Cap == CAP_CAPTION && fPage < Pages.size() &&
                !Pages[fPage].Caption.empty()) {
                c->ConType = TWON_ONEVALUE;
                c->hContainer = {TWTY_STR32, 0};
                c->hContainer.insert(c->hContainer.end(), Pages[fPage].Caption.begin(),
                                     Pages[fPage].Caption.end());
                c->hContainer.push_back(0);
                return TWRC_SUCCESS;
            }
            // Support is checked before the message, so setting an unknown capability is refused
            // as unsupported and not as a bad value.
            auto it = Caps.find(c->Cap);
            if (it == Caps.end())
                return Remember(TWRC_FAILURE, TWCC_CAPUNSUPPORTED);
            if (MSG == MSG_GET) {
                *c = it->second;
                return TWRC_SUCCESS;
            }
            if (MSG == MSG_SET) {
                Sent.push_back(*c);
                // The stored answer is left alone, so an ask after a refused set still reads the
                // old value.
                if (RefuseSet.count(c->Cap))
                    return Remember(TWRC_FAILURE, TWCC_BADVALUE);
                // A one-value set becomes the current value the next ask reads.
                TRSTwainContainer k;
                // Enumerations, ranges and arrays that are set are only recorded in Sent; they do
                // not change what the next ask reads.
                if (c->ConType == TWON_ONEVALUE && TwainReadContainer(c->ConType, c->hContainer, k)) {
                    TRSTwainContainer have;
                    if (TwainReadContainer(it->second.ConType, it->second.hContainer, have) &&
                        it->second.ConType == TWON_ENUMERATION) {
                        // The items stay and only the current index moves: setting 2 in {0, 1, 2}
                        // makes the index 2. A value that is not listed changes nothing, yet the
                        // set succeeds.
                        for (size_t i = 0; i < have.Items.size(); ++i)
                            if (have.Items[i] == k.Items[0])
                                it->second.hContainer =
                                    TwainEnumeration(have.ItemType, have.Items, static_cast<uint32_t>(i), 0);
                    } else if (it->second.ConType == TWON_ONEVALUE) {
                        // The whole container is taken over, its item type included, whatever type
                        // was stored before.
                        it->second = *c;
                    }
                }
                return TWRC_SUCCESS;
            }
            return Remember(TWRC_FAILURE, TWCC_BADPROTOCOL);
        }
        case DAT_CUSTOMDSDATA: {
            auto* d = static_cast<TW_CUSTOMDSDATA*>(pData);
            if (MSG == MSG_GET) {
                d->hData = CustomData;
                d->InfoLength = static_cast<uint32_t>(CustomData.size());
            } else {
                CustomDataSet = d->hData;
            }
            return TWRC_SUCCESS;
        }
        case DAT_USERINTERFACE:
            if (MSG == MSG_ENABLEDS || MSG == MSG_ENABLEDSUIONLY) {
                // Thrown before LastUI is recorded, but after the triplet was logged.
                if (ThrowOnEnable)
                    throw std::runtime_error("driver fault");
                LastUI = *static_cast<TW_USERINTERFACE*>(pData);
                return Remember(EnableRc, EnableRc == TWRC_SUCCESS ? 0 : TWCC_BUMMER);
            }
            return TWRC_SUCCESS;
        case DAT_EVENT: {
            auto* e = static_cast<TW_EVENT*>(pData);
            // A scripted event also starts the idle count again, so only asks without an event
            // between them add up.
            if (!Events.empty()) {
                e->TWMessage = Events.front();
                Events.erase(Events.begin());
                fIdle = 0;
                return TWRC_DSEVENT;
            }
            // The first 1000 idle asks in a row give TWRC_NOTDSEVENT. The next one, and each after
            // it until an event is scripted, asks for the source to be closed.
            e->TWMessage = MSG_NULL;
            // A script that ran out closes the source in the end, so no run waits for ever.
            if (++fIdle > 1000) {
                e->TWMessage = MSG_CLOSEDSREQ;
                return TWRC_DSEVENT;
            }
            return TWRC_NOTDSEVENT;
        }
        case DAT_IMAGEINFO: {
            if (fPage >= Pages.size())
                return Remember(TWRC_FAILURE, TWCC_SEQERROR);
            const TFakeTwainPage& p = Pages[fPage];
            // A scripted failure returns before pData is written, so the engine's own record keeps
            // what it held.
            if (p.InfoRc != TWRC_SUCCESS)
                return Remember(p.InfoRc, p.InfoCondition);
            *static_cast<TW_IMAGEINFO*>(pData) = fPageDone && p.HasInfoAfter ? p.InfoAfter : p.Info;
            return TWRC_SUCCESS;
        }
        case DAT_IMAGELAYOUT:
            if (MSG == MSG_SET) {
                LastLayout = *static_cast<TW_IMAGELAYOUT*>(pData);
                LayoutSet = true;
            }
            return TWRC_SUCCESS;
        case DAT_SETUPMEMXFER:
            static_cast<TW_SETUPMEMXFER*>(pData)->Preferred = Preferred;
            return TWRC_SUCCESS;
        case DAT_IMAGEMEMXFER: {
            // Asking for more strips than the page has is a sequence error, which shows an engine
            // that reads on after TWRC_XFERDONE.
            if (fPage >= Pages.size() || fStrip >= Pages[fPage].Strips.size())
                return Remember(TWRC_FAILURE, TWCC_SEQERROR);
            // The cursor moves even if this strip then fails, so a repeated ask gets the following
            // strip and not the same failure.
            const TFakeTwainStrip& s = Pages[fPage].Strips[fStrip++];
            auto* m = static_cast<TW_IMAGEMEMXFER*>(pData);
            if (s.Rc == TWRC_FAILURE || s.Rc == TWRC_CANCEL)
                return Remember(s.Rc, s.Condition);
            // The application owns the block and hands it over to be filled.
            auto* mem = static_cast<uint8_t*>(const_cast<void*>(m->Memory.TheMem));
            // No more is copied than the caller's block holds: 8 bytes for a block of 6 give 6,
            // and BytesWritten says 6 unless the script overrides it. Rows and BytesPerRow are
            // told as scripted either way.
            const size_t n = std::min<size_t>(s.Data.size(), m->Memory.Length);
            std::memcpy(mem, s.Data.data(), n);
            m->Compression = 0;
            m->BytesPerRow = s.BytesPerRow;
            m->Columns = s.Columns;
            m->Rows = s.Rows;
            m->XOffset = s.XOffset;
            m->YOffset = s.YOffset;
            m->BytesWritten =
                s.BytesWritten < 0 ? static_cast<uint32_t>(n) : static_cast<uint32_t>(s.BytesWritten);
            // Only the last strip finishes the page; from here on the image information may be the
            // late one.
            if (s.Rc == TWRC_XFERDONE)
                fPageDone = true;
            return s.Rc;
        }
        // The engine's vector is passed directly as pData, so the bitmap's bytes are assigned to
        // it and no handle has to be locked or freed.
        case DAT_IMAGENATIVEXFER: {
            if (fPage >= Pages.size())
                return Remember(TWRC_FAILURE, TWCC_SEQERROR);
            *static_cast<std::vector<uint8_t>*>(pData) = Pages[fPage].Dib;
            fPageDone = true;
            return TWRC_XFERDONE;
        }
        case DAT_SETUPFILEXFER: {
            auto* f = static_cast<TW_SETUPFILEXFER*>(pData);
            if (MSG == MSG_GET) {
                f->Format = fPage < Pages.size() ? Pages[fPage].FileFormat : TWFF_BMP;
            } else {
                // Only the name is kept. The file transfer below writes to the name set last, so
                // the setup has to come before it.
                fFileName = f->FileName;
                FileNames.push_back(fFileName);
            }
            return TWRC_SUCCESS;
        }
        case DAT_IMAGEFILEXFER: {
            if (fPage >= Pages.size())
                return Remember(TWRC_FAILURE, TWCC_SEQERROR);
            if (FILE* f = std::fopen(fFileName.c_str(), "wb")) {
                std::fwrite(Pages[fPage].FileBytes.data(), 1, Pages[fPage].FileBytes.size(), f);
                std::fclose(f);
            }
            fPageDone = true;
            return TWRC_XFERDONE;
        }
        case DAT_PENDINGXFERS: {
            auto* p = static_cast<TW_PENDINGXFERS*>(pData);
            // Count is what remains after the page just ended: with three pages the answers are 2,
            // 1 and 0. A further call still gives 0, as fPage is compared before the subtraction.
            if (MSG == MSG_ENDXFER) {
                ++fPage;
                fStrip = 0;
                fPageDone = false;
                p->Count = static_cast<uint16_t>(fPage < Pages.size() ? Pages.size() - fPage : 0);
            } else {
                // Any other message drops the rest of the batch: the page cursor goes past the
                // script, and further image asks are sequence errors.
                fPage = Pages.size();
                p->Count = 0;
            }
            return TWRC_SUCCESS;
        }
        default:
            return Remember(TWRC_FAILURE, TWCC_BADPROTOCOL);
        }
    }

    // These texts are what the tests compare, so changing one changes the expected logs. A code
    // without a name appears as its decimal number.
    static std::string DatName(uint16_t D) {
        using namespace twain;
        switch (D) {
        case DAT_CAPABILITY:
            return "CAPABILITY";
        case DAT_PARENT:
            return "PARENT";
        case DAT_IDENTITY:
            return "IDENTITY";
        case DAT_PENDINGXFERS:
            return "PENDINGXFERS";
        case DAT_SETUPMEMXFER:
            return "SETUPMEMXFER";
        case DAT_SETUPFILEXFER:
            return "SETUPFILEXFER";
        case DAT_STATUS:
            return "STATUS";
        case DAT_USERINTERFACE:
            return "USERINTERFACE";
        case DAT_CUSTOMDSDATA:
            return "CUSTOMDSDATA";
        case DAT_IMAGEINFO:
            return "IMAGEINFO";
        case DAT_IMAGELAYOUT:
            return "IMAGELAYOUT";
        case DAT_IMAGEMEMXFER:
            return "IMAGEMEMXFER";
        case DAT_IMAGENATIVEXFER:
            return "IMAGENATIVEXFER";
        case DAT_IMAGEFILEXFER:
            return "IMAGEFILEXFER";
        default:
            return std::to_string(D);
        }
    }
    static std::string MsgName(uint16_t M) {
        using namespace twain;
        switch (M) {
        case MSG_GET:
            return "GET";
        case MSG_GETDEFAULT:
            return "GETDEFAULT";
        case MSG_GETFIRST:
            return "GETFIRST";
        case MSG_GETNEXT:
            return "GETNEXT";
        case MSG_SET:
            return "SET";
        case MSG_RESET:
            return "RESET";
        case MSG_OPENDSM:
            return "OPENDSM";
        case MSG_CLOSEDSM:
            return "CLOSEDSM";
        case MSG_OPENDS:
            return "OPENDS";
        case MSG_CLOSEDS:
            return "CLOSEDS";
        case MSG_USERSELECT:
            return "USERSELECT";
        case MSG_DISABLEDS:
            return "DISABLEDS";
        case MSG_ENABLEDS:
            return "ENABLEDS";
        case MSG_ENABLEDSUIONLY:
            return "ENABLEDSUIONLY";
        case MSG_PROCESSEVENT:
            return "PROCESSEVENT";
        case MSG_ENDXFER:
            return "ENDXFER";
        default:
            return std::to_string(M);
        }
    }

  private:
    // Passes the code through, so that a failure can be recorded and returned in one step.
    // TWRC_ENDOFLIST counts as well and sets the condition to 0.
    uint16_t Remember(uint16_t Rc, uint16_t Condition = 0) {
        if (Rc != twain::TWRC_SUCCESS)
            fLastCondition = Condition;
        return Rc;
    }
    // A new run does not rewind fPage: a source used twice goes on where its script stopped. Only
    // fCursor starts again, with MSG_GETFIRST.
    size_t fCursor = 0, fPage = 0, fStrip = 0;
    int32_t fIdle = 0;
    bool fPageDone = false;
    uint16_t fLastCondition = 0;
    std::string fFileName;
};

} // namespace rs::test
