// One contract for every message base format: messages composed through the
// interface, stored, and walked again by a fresh object, compared with a
// plain model of what was written. Each format adds its factory to
// kFormats; byte-level tests stay in the format's own folder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/fido/fido_message_base.h"
#include "msgbase/message_base.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask {
namespace {

struct Format {
  const char* name;
  // A new, unopened object of the format.
  std::function<std::unique_ptr<MessageBase>()> make;
  // The base's path on drive M: (the test's temporary directory).
  const char* path;
};

const Format kFormats[] = {
    {"fido",
     [] {
       auto base = std::make_unique<FidoMessageBase>();
       base->setDefaultZone(2);
       return std::unique_ptr<MessageBase>(std::move(base));
     },
     "M:\\MAIL\\FIDO"},
};

struct ModelMessage {
  std::string from;
  std::string to;
  std::string subject;
  std::string date;
  std::string time;
  bool isPrivate;
  bool local;
  std::vector<std::string> lines;
};

std::vector<ModelMessage> modelMessages() {
  std::vector<ModelMessage> model;
  for (int i = 1; i <= 6; ++i) {
    ModelMessage m;
    m.from = "Sender " + std::to_string(i);
    m.to = i % 2 ? "All" : "Sysop";
    m.subject = "Subject " + std::to_string(i * 11);
    m.date = "0" + std::to_string(i) + "-1" + std::to_string(i) + "-96";
    m.time = "1" + std::to_string(i) + ":0" + std::to_string(i);
    m.isPrivate = i % 3 == 0;
    m.local = i % 2 == 0;
    for (int l = 0; l < i; ++l) m.lines.push_back("line " + std::to_string(l) + " of message " + std::to_string(i));
    model.push_back(m);
  }
  return model;
}

class MessageBaseContractTest : public ::testing::TestWithParam<Format> {
 protected:
  testing::ScopedTempDir tmp_{"contract"};
  testing::ScopedDriveMap drives_{{'M', tmp_.str()}};
};

TEST_P(MessageBaseContractTest, StoredMessagesWalkBackInOrder) {
  const Format& format = GetParam();
  const std::vector<ModelMessage> model = modelMessages();
  {
    auto base = format.make();
    base->setPath(format.path);
    ASSERT_EQ(base->create(200, 10), 0);
    ASSERT_TRUE(base->exists());
    ASSERT_EQ(base->open(), 0);
    EXPECT_EQ(base->highestActive(), 0);
    int32_t previous = 0;
    for (const ModelMessage& m : model) {
      base->setMailType(kMailTypeEcho);
      base->startNewMessage();
      base->setFromName(m.from);
      base->setOrigAddress({2, 450, 1, 0});
      base->setToName(m.to);
      base->setDestAddress({2, 450, 1, 0});
      base->setSubject(m.subject);
      base->setDateText(m.date);
      base->setTimeText(m.time);
      base->setEchoed(false);
      base->setPrivate(m.isPrivate);
      base->setLocal(m.local);
      base->writeKludge("\x01PID: contract");
      for (const std::string& line : m.lines) base->writeLine(line);
      ASSERT_EQ(base->writeMessage(), 0);
      EXPECT_GT(base->msgNumber(), previous);
      previous = base->msgNumber();
    }
    EXPECT_EQ(base->close(), 0);
  }

  auto base = format.make();
  base->setPath(format.path);
  ASSERT_EQ(base->open(), 0);
  EXPECT_EQ(base->activeCount(), static_cast<int32_t>(model.size()));
  EXPECT_EQ(base->highestActive(), base->highestMsgNumber());
  std::size_t i = 0;
  for (base->seekFirst(1); base->seekFound(); base->seekNext(), ++i) {
    ASSERT_LT(i, model.size());
    const ModelMessage& m = model[i];
    SCOPED_TRACE(m.subject);
    base->readHeader();
    EXPECT_EQ(base->fromName(), Text(m.from));
    EXPECT_EQ(base->toName(), Text(m.to));
    EXPECT_EQ(base->subject(), Text(m.subject));
    EXPECT_EQ(base->dateText(), Text(m.date));
    EXPECT_EQ(base->timeText(), Text(m.time));
    EXPECT_EQ(base->isPrivate(), m.isPrivate);
    EXPECT_EQ(base->isLocal(), m.local);
    EXPECT_FALSE(base->isDeleted());
    base->startText();
    std::vector<std::string> lines;
    while (!base->endOfText()) {
      const Text line = base->readLineSkipKludges(79);
      if (!line.empty()) lines.push_back(line.str());
    }
    EXPECT_EQ(lines, m.lines);
  }
  EXPECT_EQ(i, model.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, MessageBaseContractTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norvask
