// Rowset XML answers: what the reader accepts, what it refuses, and writer round trips.
#include <QStringDecoder>
#include <QtTest>

#include "DateUtils.h"
#include "Recordset.h"
#include "RowsetXml.h"
#include "TestMain.h"

namespace {

// An answer as the host's record-set persistence writes it (single quotes, tabs).
const char* const kAnswer = R"(<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
	xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
	xmlns:rs='urn:schemas-microsoft-com:rowset'
	xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
	<s:ElementType name='row' content='eltOnly' rs:updatable='true'>
		<s:AttributeType name='L_ID' rs:number='1'>
			<s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true' rs:maybenull='false'/>
		</s:AttributeType>
		<s:AttributeType name='VC_JGNAME' rs:number='2' rs:nullable='true'>
			<s:datatype dt:type='string' rs:dbtype='str' dt:maxLength='100'/>
		</s:AttributeType>
		<s:AttributeType name='EN_NLL' rs:number='3' rs:nullable='true'>
			<s:datatype dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='6' rs:precision='18'/>
		</s:AttributeType>
		<s:AttributeType name='M_JE' rs:number='4'>
			<s:datatype dt:type='i8' rs:dbtype='currency' dt:maxLength='8'/>
		</s:AttributeType>
		<s:AttributeType name='D_KSRQ' rs:number='5'>
			<s:datatype dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16'/>
		</s:AttributeType>
		<s:AttributeType name='B_OK' rs:number='6'>
			<s:datatype dt:type='boolean'/>
		</s:AttributeType>
		<s:AttributeType name='L_BIG' rs:number='7' dt:type='i8'/>
		<s:AttributeType name='c7' rs:name='备注 (说明)' rs:number='8'/>
		<s:AttributeType name='L_HIDE' rs:number='9' rs:hidden='true'>
			<s:datatype dt:type='i2'/>
		</s:AttributeType>
		<s:AttributeType name='EN_F' rs:number='10'>
			<s:datatype dt:type='float'/>
		</s:AttributeType>
		<s:extends type='rs:rowbase'/>
	</s:ElementType>
</s:Schema>
<rs:data>
	<z:row L_ID='1' VC_JGNAME='甲 &amp; 乙 &lt;公司&gt;' EN_NLL='0.0123456' M_JE='1234.5678' D_KSRQ='2024-01-31T00:00:00'
		B_OK='True' L_BIG='9007199254740993' c7='x' L_HIDE='7' EN_F='1.5E-3'/>
	<z:row L_ID='2' VC_JGNAME='' D_KSRQ='2024-02-01T09:30:15Z' B_OK='false' M_JE='-0.5'/>
	<z:row L_ID='3' D_KSRQ='2023-12-01' EN_F='-2'/>
</rs:data>
</xml>)";

// Wraps column definitions and rows in the smallest complete answer. Both parts are inserted
// unescaped, which lets the tests put malformed markup in either place.
QString rowsetWith(const QString& schema, const QString& rows)
{
    // The two-argument arg() replaces both markers in one pass, so a percent sign in the schema
    // text is not taken for a marker.
    return QStringLiteral(
               "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
               " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
               "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>%1</s:ElementType></s:Schema>"
               "<rs:data>%2</rs:data></xml>")
        .arg(schema, rows);
}

// One integer column; used twice in a row it also makes the duplicate column case.
const char* const kIntColumn = "<s:AttributeType name='L_ID'><s:datatype dt:type='int'/></s:AttributeType>";

} // namespace

// Several tests read the same bytes through ReadRowsetXml and ReadRowsetXmlThroughDocument; the
// two must agree on the record set and on the error message, so a change to one reader has to be
// matched in the other.
class tst_rowsetxml : public QObject {
    Q_OBJECT
private slots:
    // Checks the columns derived from the schema first, then the cells. The three rows cover
    // filled, empty and absent attributes.
    void readsAnAnswer()
    {
        QString error;
        RecordsetPtr rs = ReadRowsetXml(QString::fromUtf8(kAnswer), &error);
        QVERIFY2(rs, qPrintable(error));
        QVERIFY(error.isEmpty());
        // The hidden column counts as a field like the others.
        QCOMPARE(rs->FieldCount(), 10);
        QCOMPARE(rs->RecordCount(), 3);
        QCOMPARE(rs->FieldType(0), adInteger);
        // rs:dbtype='str' narrows the string type to adVarChar; a column without any type becomes
        // adVarWChar, as checked below.
        QCOMPARE(rs->FieldType(1), adVarChar);
        QCOMPARE(rs->Column(1).DefinedSize, 100);
        QCOMPARE(rs->FieldType(2), adNumeric);
        QCOMPARE(rs->Column(2).NumericScale, 6);
        QCOMPARE(rs->Column(2).Precision, 18);
        // dt:type is i8 here too, but rs:dbtype='currency' takes precedence. L_BIG has i8 alone
        // and becomes adBigInt.
        QCOMPARE(rs->FieldType(3), adCurrency);
        QCOMPARE(rs->FieldType(4), adDBTimeStamp);
        QCOMPARE(rs->FieldType(5), adBoolean);
        QCOMPARE(rs->FieldType(6), adBigInt); // type on the AttributeType itself
        // The rows use the attribute c7, but the field takes its name from rs:name, which may hold
        // blanks and parentheses that an XML name cannot.
        QCOMPARE(rs->FieldName(7), QString("备注 (说明)"));
        QCOMPARE(rs->FieldType(7), adVarWChar); // no type: text
        QVERIFY(rs->FieldHidden(8));
        QCOMPARE(rs->FieldType(8), adSmallInt);
        QCOMPARE(rs->FieldType(9), adDouble);

        rs->MoveFirst();
        QCOMPARE(rs->Value("VC_JGNAME").ToString(), QString("甲 & 乙 <公司>"));
        QCOMPARE(rs->Value("EN_NLL").ToDouble(), 0.0123456);
        // 1234.5678 in the text is 12345678 units of one ten-thousandth.
        QCOMPARE(rs->Value("M_JE").CurrencyUnits(), qint64(12345678));
        QCOMPARE(rs->Value("D_KSRQ").ToDateTime(), EncodeDate(2024, 1, 31));
        // The first row says True and the second false, so the case of the first letter must not
        // matter.
        QCOMPARE(rs->Value("B_OK").ToBool(), true);
        // This is 2^53 + 1: reading the digits by way of a double would end in 992.
        QCOMPARE(rs->Value("L_BIG").ToInt64(), qint64(9007199254740993LL));
        QCOMPARE(rs->Value("备注 (说明)").ToString(), QString("x"));
        QCOMPARE(rs->Value("L_HIDE").ToInt(), 7);
        QCOMPARE(rs->Value("EN_F").ToDouble(), 0.0015);
        rs->MoveNext();
        // "" is an empty text; an absent attribute is Null.
        QVERIFY(!rs->Value("VC_JGNAME").IsNull());
        QCOMPARE(rs->Value("VC_JGNAME").ToString(), QString());
        QVERIFY(rs->Value("EN_NLL").IsNull());
        QVERIFY(rs->Value("备注 (说明)").IsNull());
        // The text ends in Z, yet the clock time is taken as written, with no shift to local time.
        QCOMPARE(rs->Value("D_KSRQ").ToDateTime(), EncodeDateTime(2024, 2, 1, 9, 30, 15));
        QCOMPARE(rs->Value("B_OK").ToBool(), false);
        QCOMPARE(rs->Value("M_JE").CurrencyUnits(), qint64(-5000));
        rs->MoveNext();
        // A date without a time part means midnight.
        QCOMPARE(rs->Value("D_KSRQ").ToDateTime(), EncodeDate(2023, 12, 1));
        QCOMPARE(rs->Value("EN_F").ToDouble(), -2.0);
    }

    // A prefix is only a local abbreviation in XML, so the reader has to compare namespace URIs.
    // The first half uses unusual prefixes for the right URIs, the second the usual prefixes for
    // wrong ones.
    void namespacesAreMatchedByUri()
    {
        // Other prefixes, a default namespace for the rows, and the data block rebinding.
        const QString text = QStringLiteral(
            "<xml xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:t='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
            " xmlns:r='urn:schemas-microsoft-com:rowset'>"
            "<a:Schema><a:ElementType name='row'>"
            "<a:AttributeType name='L_ID'><a:datatype t:type='int'/></a:AttributeType>"
            "<a:AttributeType name='VC'/>"
            "</a:ElementType></a:Schema>"
            "<r:data xmlns:q='#RowsetSchema'><q:row L_ID='1' VC='a'/><row xmlns='#RowsetSchema' L_ID='2'/></r:data></xml>");
        QString error;
        RecordsetPtr rs = ReadRowsetXml(text, &error);
        QVERIFY2(rs, qPrintable(error));
        // The type comes from t:type, so attributes have to be resolved by URI as well as
        // elements.
        QCOMPARE(rs->FieldType(0), adInteger);
        QCOMPARE(rs->RecordCount(), 2);
        // The second row has no prefix and belongs to the rowset only through its own default
        // namespace declaration.
        QCOMPARE(rs->ValueAt(1, 0).ToInt(), 2);

        // The usual prefixes bound to other URIs are not the rowset's.
        const QString decoy = QString::fromUtf8(kAnswer).replace("xmlns:s='uuid:BDC6E3F0", "xmlns:s='uuid:0DC6E3F0");
        // With another URI behind s, the schema element is not recognised although its spelling is
        // unchanged.
        QVERIFY(!ReadRowsetXml(decoy, &error));
        QVERIFY2(error.contains("s:Schema"), qPrintable(error));
        const QString otherRows = QString::fromUtf8(kAnswer).replace("xmlns:z='#RowsetSchema'", "xmlns:z='#Other'");
        rs = ReadRowsetXml(otherRows, &error);
        QVERIFY2(rs, qPrintable(error));
        // Rows of a foreign namespace are skipped without an error: the schema is still good, so
        // the result is an empty record set.
        QCOMPARE(rs->RecordCount(), 0);
    }

    // The second column is a fragment the message must contain, such as the attribute or the kind
    // of value, so that an input refused for the wrong reason fails the test.
    void refusesBadAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not XML") << "<xml><rs:data>" << "不是有效的 XML";
        QTest::newRow("empty") << "" << "不是有效的 XML";
        QTest::newRow("error text") << "Error: 无权限" << "不是有效的 XML";
        // Well-formed, but the root is not xml; the next case has the right root and no schema.
        QTest::newRow("wrong root") << "<root/>" << "根元素";
        QTest::newRow("no schema") << "<xml/>" << "s:Schema";
        QTest::newRow("undeclared attribute") << rowsetWith(kIntColumn, "<z:row L_ID='1' L_X='2'/>") << "L_X";
        // The whole value has to be a number; reading just the leading 1 would hide damaged data.
        QTest::newRow("text in integer") << rowsetWith(kIntColumn, "<z:row L_ID='1x'/>") << "L_ID";
        // An empty value is valid for text but not for an integer. Null is expressed by leaving
        // the attribute out.
        QTest::newRow("empty integer") << rowsetWith(kIntColumn, "<z:row L_ID=''/>") << "整数";
        // Twenty nines exceed even an unsigned 64-bit integer, so the conversion itself has to
        // report the overflow.
        QTest::newRow("integer overflow") << rowsetWith(kIntColumn, "<z:row L_ID='99999999999999999999'/>") << "整数";
        // 32768 is one past the largest 16-bit signed value: it parses as an integer, and the
        // column's range refuses it.
        QTest::newRow("small integer overflow")
            << rowsetWith("<s:AttributeType name='S'><s:datatype dt:type='i2'/></s:AttributeType>", "<z:row S='32768'/>")
            << "整数";
        QTest::newRow("negative unsigned")
            << rowsetWith("<s:AttributeType name='U'><s:datatype dt:type='ui1'/></s:AttributeType>", "<z:row U='-1'/>")
            << "整数";
        // The form is right but February 2024 has only 29 days. The value must not roll over into
        // March.
        QTest::newRow("bad date")
            << rowsetWith("<s:AttributeType name='D'><s:datatype dt:type='dateTime'/></s:AttributeType>", "<z:row D='2024-02-30'/>")
            << "日期";
        QTest::newRow("bad time")
            << rowsetWith("<s:AttributeType name='D'><s:datatype dt:type='dateTime'/></s:AttributeType>", "<z:row D='2024-02-01T25:00:00'/>")
            << "日期";
        QTest::newRow("bad boolean")
            << rowsetWith("<s:AttributeType name='B'><s:datatype dt:type='boolean'/></s:AttributeType>", "<z:row B='yes'/>")
            << "逻辑值";
        // Common number parsers accept "inf", so finiteness has to be checked separately.
        QTest::newRow("not finite")
            << rowsetWith("<s:AttributeType name='F'><s:datatype dt:type='float'/></s:AttributeType>", "<z:row F='inf'/>")
            << "数字";
        // The first operand is turned into a QString because two C strings cannot be joined with
        // +.
        QTest::newRow("duplicate column")
            << rowsetWith(QString(kIntColumn) + kIntColumn, "") << "重复";
        QTest::newRow("nameless column") << rowsetWith("<s:AttributeType/>", "") << "名称";
    }
    void refusesBadAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!ReadRowsetXml(text, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!ReadRowsetXml(text)); // no error slot: still refused, no crash
    }

    // Writes, reads back and compares column definitions as well as cells. The three rows hold
    // difficult values, empty texts with many Nulls, and plain integers placed in currency and
    // numeric columns.
    void roundTrip()
    {
        auto rs = _Recordset::Create();
        rs->AddColumn("L_ID", adInteger);
        rs->AddColumn("VC_TEXT", adVarWChar, 0, 0, false, 200);
        // The blank and the parentheses are not allowed in an XML name, so this column needs a
        // generated attribute name, and its real name has to come back from the schema.
        rs->AddColumn("金额 (元)", adCurrency);
        rs->AddColumn("EN_NLL", adNumeric, 18, 6);
        rs->AddColumn("D_TS", adDBTimeStamp);
        rs->AddColumn("D_DAY", adDBDate);
        rs->AddColumn("B_OK", adBoolean);
        rs->AddColumn("L_BIG", adBigInt);
        rs->AddColumn("EN_F", adDouble);
        rs->AddColumn("c2", adVarWChar, 0, 0, true); // collides with the generated name of column 2
        rs->AddColumn("VC_LONG", adLongVarWChar);
        // Quotes and markup characters must be escaped. Tab and line breaks need care as well,
        // because an XML parser turns them into blanks when they stand raw in an attribute. The
        // text also has a trailing blank and a character outside the BMP.
        const QString nasty = QString::fromUtf8("'\"&<>\t\n\r\x01 末尾空格 😀 ]]> ");
        rs->AppendRow({1, nasty, Variant::FromCurrency(-12.3456), 0.123456, Variant::FromDate(EncodeDateTime(2024, 2, 29, 23, 59, 58, 250)),
                       Variant::FromDate(EncodeDate(1899, 12, 29)), true, qint64(-9007199254740993LL), 0.1, "h", "长文本"});
        // 1e-300 needs exponent notation with full precision; a fixed number of decimals would
        // turn it into 0.
        rs->AppendRow({2, "", Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), false, Variant::Null(), 1e-300, "", Variant::Null()});
        rs->AppendRow({3, Variant::Null(), 0, -1, Variant::FromDate(EncodeDate(2000, 1, 1)), Variant::FromDate(EncodeDate(9999, 12, 31)),
                       Variant::Null(), 0, -0.0, Variant::Null(), ""});

        const QString xml = WriteRowsetXml(*rs);
        QString error;
        RecordsetPtr back = ReadRowsetXml(xml, &error);
        QVERIFY2(back, qPrintable(error + "\n" + xml));
        QCOMPARE(back->FieldCount(), rs->FieldCount());
        QCOMPARE(back->RecordCount(), 3);
        for (int c = 0; c < rs->FieldCount(); ++c) {
            // Column 2 must come back under its real name and the column called c2 under its own,
            // which proves that the generated name avoided the clash.
            QCOMPARE(back->FieldName(c), rs->FieldName(c));
            QCOMPARE(back->FieldType(c), rs->FieldType(c));
            QCOMPARE(back->FieldHidden(c), rs->FieldHidden(c));
            QCOMPARE(back->Column(c).Precision, rs->Column(c).Precision);
            QCOMPARE(back->Column(c).NumericScale, rs->Column(c).NumericScale);
            for (int p = 0; p < 3; ++p) {
                // U+0001 cannot be written in XML: it comes back as U+FFFD.
                const Variant a = p == 0 && c == 1 ? Variant(QString(nasty).replace(QChar(1), QChar(0xFFFD))) : rs->ValueAt(p, c);
                const Variant b = back->ValueAt(p, c);
                // Null state and type are compared besides the value, so an integer that returned
                // as a decimal of equal value would still fail.
                QVERIFY2(a.IsNull() == b.IsNull() && a == b && a.Type() == b.Type(),
                         qPrintable(QString("%1 row %2: %3 vs %4").arg(rs->FieldName(c)).arg(p).arg(a.ToString(), b.ToString())));
            }
        }
        QVERIFY(!back->ValueAt(1, 1).IsNull()); // "" stays a text
        QVERIFY(back->ValueAt(2, 1).IsNull());  // Null stays Null
        // Nothing raw that would change the markup.
        QVERIFY(!xml.contains("]]>"));
        QVERIFY(!xml.contains('\x01'));

        // Characters XML cannot carry, raw or as references, come back as U+FFFD instead of
        // cutting the text short or making an answer no reader takes.
        for (const char16_t bad : {u'\0', u'\x01', u'\x1f', u'\xfffe', u'\xffff', u'\xd800', u'\xdc00'}) {
            auto withBad = _Recordset::Create();
            withBad->AddColumn("VC", adVarWChar);
            // The character is added as a QChar: NUL would end a C string literal, and half of a
            // surrogate pair has no valid UTF-8 form.
            withBad->AppendRow({QString("a") + QChar(bad) + "b"});
            const QByteArray written = WriteRowsetXmlUtf8(*withBad);
            RecordsetPtr badBack = ReadRowsetXml(written, &error);
            QVERIFY2(badBack, qPrintable(error + "\n" + QString::fromUtf8(written)));
            // One replacement character stands between a and b; the b proves that the text was not
            // cut at a NUL.
            QCOMPARE(badBack->ValueAt(0, 0).ToString(), QString("a") + QChar(0xFFFD) + "b");
            QVERIFY(!written.contains("&#"));
        }
    }

    // The number is the expected cell value in days since 1899-12-30, with the time of day as the
    // fraction.
    void dateAndTimeColumnsKeepWhatTheyHold_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("written");
        QTest::addColumn<double>("value");
        QTest::newRow("date") << int(adDBDate) << "2024-01-02" << EncodeDate(2024, 1, 2);
        QTest::newRow("date with a time") << int(adDBDate) << "2024-01-02T10:30:00" << EncodeDateTime(2024, 1, 2, 10, 30, 0);
        // A time alone belongs to day zero, so 10:30 is stored as 0.4375.
        QTest::newRow("time") << int(adDBTime) << "10:30:00" << EncodeDateTime(1899, 12, 30, 10, 30, 0);
        QTest::newRow("time with milliseconds") << int(adDBTime) << "10:30:00.250" << EncodeDateTime(1899, 12, 30, 10, 30, 0, 250);
        // Midnight of the day before day zero is -1. Written as a bare time it would be 00:00:00
        // and read back as 0, so the date has to be kept in the text.
        QTest::newRow("time with a date") << int(adDBTime) << "1899-12-29T00:00:00" << -1.0;
    }
    void dateAndTimeColumnsKeepWhatTheyHold()
    {
        // A date column may bring a time and a time column a date: the written answer keeps it.
        QFETCH(int, type);
        QFETCH(QString, written);
        QFETCH(double, value);
        const QByteArray text = rowsetWith(QStringLiteral("<s:AttributeType name='T'><s:datatype dt:type='%1'/></s:AttributeType>")
                                               .arg(type == adDBDate ? "date" : "time"),
                                           "<z:row T='" + written + "'/>").toUtf8();
        QString error;
        RecordsetPtr rs = ReadRowsetXml(text, &error);
        QVERIFY2(rs, qPrintable(error));
        QCOMPARE(rs->FieldType(0), DataTypeEnum(type));
        QCOMPARE(rs->CellDouble(0, 0), value);
        const QByteArray again = WriteRowsetXmlUtf8(*rs);
        // The writer must choose the same form as the input, adding neither a zero time to a plain
        // date nor day zero to a plain time. It puts values in double quotes, while the input used
        // single ones.
        QVERIFY2(again.contains("T=\"" + written.toUtf8() + '"'), again.constData());
        RecordsetPtr back = ReadRowsetXml(again, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->CellDouble(0, 0), value);
    }

    // Valid UTF-8 reads as Qt's decoder reads it (a leading byte order mark in a value is kept
    // as the character it is); bytes that are no UTF-8 are refused, as XML requires.
    void textBytesAreUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("badAt"); // -1: valid
        // badAt is the zero-based offset of the first wrong byte within the value, or -1 for valid
        // bytes.
        QTest::newRow("Chinese") << QByteArray("\xE9\x93\xB6\xE8\xA1\x8C") << -1;
        // The literal is split because a hex escape takes in every hex digit that follows, and b
        // is one.
        QTest::newRow("outside the BMP") << QByteArray("a\xF0\x9F\x98\x80" "b") << -1;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFx") << -1;
        QTest::newRow("stray continuation") << QByteArray("a\x80" "b") << 1;
        // The error belongs to the start of the unfinished character, offset 2, not to the place
        // where the third byte was expected.
        QTest::newRow("truncated") << QByteArray("ab\xE9\x93") << 2;
        // A two-byte form of the slash, whose only valid encoding is the single byte 2F.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << 0;
        // These bytes would decode to U+D800, which UTF-8 does not allow as a character.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << 0;
        // These bytes would decode to U+110000, the first value beyond Unicode's range.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 0;
        // The encoding itself is valid here, but XML excludes the character, so the message names
        // the character instead of UTF-8.
        QTest::newRow("U+FFFE") << QByteArray("\xEF\xBF\xBE") << 0;
    }
    void textBytesAreUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, badAt);
        // The placeholder is replaced after the conversion to bytes; invalid sequences would not
        // survive being held in a QString.
        const QByteArray text = rowsetWith("<s:AttributeType name='VC'/>", "<z:row VC='@'/>").toUtf8().replace('@', bytes);
        QString error;
        RecordsetPtr rs = ReadRowsetXml(text, &error);
        if (badAt >= 0) {
            QVERIFY(!rs);
            QVERIFY2(error.contains(bytes.startsWith("\xEF\xBF") ? "U+FFFE" : "UTF-8"), qPrintable(error));
            // The message counts bytes from 1 over the whole text: the start of the value, plus
            // badAt, plus 1. For the truncated case this is the third byte of the value.
            QVERIFY2(error.contains(QString("第 %1 个字节").arg(text.indexOf(bytes) + badAt + 1)), qPrintable(error));
            return;
        }
        QVERIFY2(rs, qPrintable(error));
        // Without ConvertInitialBom Qt's decoder would drop a leading byte order mark, and the
        // comparison would fail for that row.
        QStringDecoder qt(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QCOMPARE(rs->ValueAt(0, 0).ToString(), QString(qt.decode(bytes)));
    }

    // What XML 1.0 refuses and a lenient parser would read as something else, with the reason.
    void refusesWhatXmlRefuses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const QString cols = "<s:AttributeType name='L_ID'><s:datatype dt:type='int'/></s:AttributeType>"
                             "<s:AttributeType name='VC'/>";
        // Rows are passed as C strings, so a NUL cannot be given directly and has to be put in
        // afterwards.
        auto with = [&](const char* rows) { return rowsetWith(cols, QString::fromUtf8(rows)).toUtf8(); };
        QTest::newRow("duplicate attribute in a row") << with("<z:row L_ID='1' L_ID='2'/>") << "『L_ID』重复";
        QTest::newRow("duplicate attribute in the schema")
            << rowsetWith("<s:AttributeType name='A' name='B'/>", "").toUtf8() << "『name』重复";
        // The declaration is added to the root tag: namespace declarations are attributes too and
        // may not be repeated.
        QTest::newRow("duplicate namespace declaration")
            << with("<z:row L_ID='1'/>").replace("<xml ", "<xml xmlns:q='a' xmlns:q='b' ") << "『xmlns:q』重复";
        // XML predefines only amp, lt, gt, quot and apos; the names known from HTML have to be
        // declared.
        QTest::newRow("undeclared entity") << with("<z:row VC='&nbsp;'/>") << "未声明的实体『&nbsp;』";
        QTest::newRow("undeclared entity in text") << with("<z:row L_ID='1'/>").replace("</xml>", "&copy;</xml>") << "『&copy;』";
        QTest::newRow("lone ampersand") << with("<z:row VC='a & b'/>") << "“&”";
        // A character reference cannot bring in a character that XML forbids in raw form, so both
        // spellings are refused.
        QTest::newRow("reference to NUL") << with("<z:row VC='a&#0;b'/>") << "U+0000";
        QTest::newRow("reference to U+0001") << with("<z:row VC='&#x1;'/>") << "U+0001";
        QTest::newRow("reference to a surrogate") << with("<z:row VC='&#xD800;'/>") << "U+D800";
        QTest::newRow("raw U+0001") << with("<z:row VC='a\x01'/>") << "U+0001";
        // The placeholder becomes a NUL byte in the finished text, which must be reported rather
        // than taken as the end of the input.
        QTest::newRow("raw NUL") << with("<z:row VC='a@'/>").replace('@', '\0') << "U+0000";
        QTest::newRow("less-than in a value") << with("<z:row VC='a<b'/>") << "“<”";
        QTest::newRow("double hyphen in a comment") << with("<!-- a -- b --><z:row L_ID='1'/>") << "“--”";
        QTest::newRow("]]> in text") << with("<z:row L_ID='1'/>").replace("</xml>", "]]></xml>") << "“]]>”";
        // The entity is declared and used correctly, yet the answer is refused for the document
        // type alone, so no declared entity is ever expanded.
        QTest::newRow("document type") << QByteArray("<!DOCTYPE xml [<!ENTITY e 'x'>]>") + with("<z:row VC='&e;'/>") << "DOCTYPE";
        QTest::newRow("second root") << with("<z:row L_ID='1'/>") + "<xml/>" << "根元素";
        QTest::newRow("text after the root") << with("<z:row L_ID='1'/>") + "junk" << "根元素之外";
        QTest::newRow("text before the root") << "junk" + with("<z:row L_ID='1'/>") << "根元素之外";
        // Two whole answers in a row: returning the first would silently lose the rows of the
        // second.
        QTest::newRow("cut and doubled") << with("<z:row L_ID='1'/>") + with("<z:row L_ID='2'/>") << "不止一个根元素";
        QTest::newRow("declared GBK") << QByteArray("<?xml version='1.0' encoding='GBK'?>") + with("<z:row VC='\xD2\xF8'/>")
                                     << "『GBK』";
        // The content would read the same in either encoding, so the refusal rests on the
        // declaration alone.
        QTest::newRow("declared GB2312, ASCII only") << QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?>") + with("")
                                                     << "『gb2312』";
    }
    void refusesWhatXmlRefuses()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QString error, viaDocument;
        QVERIFY(!ReadRowsetXml(text, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!ReadRowsetXmlThroughDocument(text, &viaDocument));
        // Both readers must give the identical message, not merely refuse the same input.
        QCOMPARE(viaDocument, error);
        // fromUtf8 replaces invalid bytes, so only for valid input does the string reader see the
        // same characters.
        if (text.isValidUtf8()) {
            QString viaString;
            QVERIFY(!ReadRowsetXml(QString::fromUtf8(text), &viaString));
            QVERIFY2(viaString.contains(reason), qPrintable(viaString));
        }
    }

    // A declaration of UTF-8 reads; a text already in memory may also say UTF-16. Half of a
    // surrogate pair in such a text is refused.
    void declaredEncodings()
    {
        const QString body = rowsetWith("<s:AttributeType name='VC'/>", "<z:row VC='银行'/>");
        QString error;
        QVERIFY2(ReadRowsetXml(QByteArray("<?xml version='1.0' encoding='utf-8'?>") + body.toUtf8(), &error), qPrintable(error));
        // The declaration contradicts the bytes, which are UTF-8. Inside a QString the declaration
        // no longer describes the storage, so the next call accepts it.
        QVERIFY(!ReadRowsetXml(QByteArray("<?xml version='1.0' encoding='UTF-16'?>") + body.toUtf8(), &error));
        // Adding a QString to the literal yields a QString, which selects the reader for text
        // already in memory.
        RecordsetPtr rs = ReadRowsetXml("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, &error);
        QVERIFY2(rs, qPrintable(error));
        QCOMPARE(rs->ValueAt(0, 0).ToString(), QString("银行"));
        // A high surrogate with an ordinary character after it is no complete pair.
        QVERIFY(!ReadRowsetXml(QString(body).replace("银", QChar(0xD800)), &error));
        QVERIFY2(error.contains("U+D800"), qPrintable(error));
    }

    // The cases are mostly small departures from the plain row form, each a place where a direct
    // scan could differ from a full parser.
    void textAndDocumentReadingsAgree_data()
    {
        // Rows are read straight from the text when they have the plain form and through the
        // full document otherwise; every shape must give the same record set or message.
        QTest::addColumn<QByteArray>("text");
        const QString cols = "<s:AttributeType name='L_ID'><s:datatype dt:type='int'/></s:AttributeType>"
                             "<s:AttributeType name='VC'/>"
                             "<s:AttributeType name='D'><s:datatype dt:type='dateTime'/></s:AttributeType>";
        auto with = [&](const char* rows) { return rowsetWith(cols, QString::fromUtf8(rows)).toUtf8(); };
        QTest::newRow("answer") << QByteArray(kAnswer);
        // Line ends between and inside the tags change, which must not alter the record set.
        QTest::newRow("answer, CRLF") << QByteArray(kAnswer).replace("\n", "\r\n");
        QTest::newRow("written by the writer") << WriteRowsetXmlUtf8(*ReadRowsetXml(QByteArray(kAnswer)));
        QTest::newRow("no rows") << with("");
        QTest::newRow("blank rows") << with(" \t\r\n ");
        QTest::newRow("empty row") << with("<z:row/><z:row />");
        QTest::newRow("order shuffled") << with("<z:row VC='a' L_ID='1'/><z:row D='2024-01-02' L_ID='2'/>");
        QTest::newRow("double quotes, other quote inside") << with("<z:row VC=\"it's\"/><z:row VC='say \"hi\"'/>");
        // Named, decimal and hexadecimal references side by side; the last one, 128512, is U+1F600
        // and takes two UTF-16 units.
        QTest::newRow("entities") << with("<z:row VC='&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x4e2d;&#9;&#128512;'/>");
        QTest::newRow("unknown entity") << with("<z:row VC='&nbsp;'/>");
        QTest::newRow("nul reference") << with("<z:row VC='a&#0;b'/>");
        QTest::newRow("surrogate reference") << with("<z:row VC='&#xD800;'/>");
        // XML allows only a lower-case x here, so this is not a valid reference.
        QTest::newRow("upper-case X reference") << with("<z:row VC='&#X41;'/>");
        QTest::newRow("lone ampersand") << with("<z:row VC='a & b'/>");
        // The reference stands for the digit 1, so the value is 12; references have to be resolved
        // before the number is read.
        QTest::newRow("escaped integer") << with("<z:row L_ID='&#49;2'/>");
        QTest::newRow("line breaks in a value") << with("<z:row VC='a\nb\r\nc\td'/>");
        QTest::newRow("greater-than in a value") << with("<z:row VC='a>b'/>");
        QTest::newRow("less-than in a value") << with("<z:row VC='a<b'/>");
        QTest::newRow("blanks around =") << with("<z:row L_ID = '1'/>");
        // XML requires a blank between attributes, so a scanner that goes straight on after the
        // closing quote would accept too much.
        QTest::newRow("no blank between attributes") << with("<z:row L_ID='1'VC='x'/>");
        QTest::newRow("duplicate attribute") << with("<z:row L_ID='1' L_ID='2'/>");
        QTest::newRow("undeclared attribute, row 2") << with("<z:row L_ID='1'/><z:row L_X='2'/>");
        // L_IDX starts with the declared name L_ID; comparing only that many characters would
        // match the wrong column.
        QTest::newRow("key prefix of another name") << with("<z:row L_IDX='1'/>");
        QTest::newRow("bad integer, row 2") << with("<z:row L_ID='1'/><z:row L_ID='x'/>");
        QTest::newRow("bad date") << with("<z:row D='2024-13-01'/>");
        // The comment contains the closing tag of the data block, so a plain search for that tag
        // would lose the second row.
        QTest::newRow("comment between rows") << with("<z:row L_ID='1'/><!-- </rs:data> --><z:row L_ID='2'/>");
        QTest::newRow("text between rows") << with("<z:row L_ID='1'/>x<z:row L_ID='2'/>");
        // The row inside the CDATA section is character data and must not become a record.
        QTest::newRow("CDATA between rows") << with("<z:row L_ID='1'/><![CDATA[<z:row L_ID='9'/>]]>");
        QTest::newRow("row with content") << with("<z:row L_ID='1'></z:row>");
        QTest::newRow("insert block") << with("<rs:insert><z:row L_ID='1'/></rs:insert><z:row L_ID='2'/>");
        // The first element looks like a row, but its own declaration moves the prefix to another
        // namespace, and that holds for this element only.
        QTest::newRow("row rebinding its prefix") << with("<z:row xmlns:z='#Other' L_X='1'/><z:row L_ID='2'/>");
        QTest::newRow("row redeclaring its prefix") << with("<z:row L_ID='1' xmlns:z='#RowsetSchema'/>");
        QTest::newRow("other element") << with("<z:rowx L_ID='1'/>");
        QTest::newRow("unterminated value") << with("<z:row L_ID='1/>");
        QTest::newRow("unterminated row") << with("<z:row L_ID='1'");
        QTest::newRow("wrong close tag") << rowsetWith(cols, "<z:row L_ID='1'/></rs:datum></rs:data>").toUtf8();
        QTest::newRow("rows after the close") << rowsetWith(cols, "").toUtf8().replace("</xml>", "<z:row L_ID='1'/></xml>");
        // The first data element belongs to another namespace, so its row with L_ID 7 must not be
        // read in place of the real one.
        QTest::newRow("decoy data element first")
            << rowsetWith(cols, "<z:row L_ID='1'/>").toUtf8().replace("<rs:data>", "<o:data xmlns:o='other'><z:row L_ID='7'/></o:data><rs:data>");
        QTest::newRow("data element in a comment")
            << rowsetWith(cols, "<z:row L_ID='1'/>").toUtf8().replace("<s:Schema", "<!-- <rs:data> --><s:Schema");
        QTest::newRow("no data element") << rowsetWith(cols, "").toUtf8().replace("<rs:data></rs:data>", "");
        // Moves the data block to the prefix r and the rows to the prefix row, which is also their
        // local name. The usual prefixes stay declared, so finding them in the root proves nothing
        // about the rows.
        QTest::newRow("other prefixes")
            << QByteArray(kAnswer).replace("rs:data", "r:data").replace("xmlns:rs=", "xmlns:r='urn:schemas-microsoft-com:rowset' xmlns:rs=")
                   .replace("z:row", "row:row").replace("xmlns:z=", "xmlns:row='#RowsetSchema' xmlns:z=");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + with("<z:row L_ID='1'/>");
        QTest::newRow("document type") << QByteArray("<!DOCTYPE xml>") + with("<z:row L_ID='1'/>");
        QTest::newRow("invalid UTF-8 in a value") << with("<z:row VC='a\xC0\xAF'/>");
        // The explicit length of 9 counts five characters, three NULs and the bracket; without it
        // the literal would end at the first NUL.
        QTest::newRow("NUL bytes in the close tag")
            << with("<z:row L_ID='1'/>").replace("</xml>", QByteArray("</xml\0\0\0>", 9));
        QTest::newRow("NUL byte in a value") << with("<z:row VC='a@b'/>").replace('@', '\0');
        // An XML name cannot start with a digit, so the attribute is malformed even though the
        // schema declares a column of that name.
        QTest::newRow("key that is no XML name")
            << rowsetWith("<s:AttributeType name='1x'/>", "<z:row 1x='1'/>").toUtf8();
    }
    void textAndDocumentReadingsAgree()
    {
        QFETCH(QByteArray, text);
        QString viaText, viaDocument;
        // ReadRowsetXml chooses its path itself, while the next call always takes the full
        // document; comparing them checks the direct path against the parser.
        RecordsetPtr a = ReadRowsetXml(text, &viaText);
        RecordsetPtr b = ReadRowsetXmlThroughDocument(text, &viaDocument);
        QCOMPARE(viaText, viaDocument);
        QCOMPARE(bool(a), bool(b));
        // Writing both results out compares columns, types and cells in one step.
        if (a)
            QCOMPARE(WriteRowsetXmlUtf8(*a), WriteRowsetXmlUtf8(*b));
        // The answer given as text reads the same again.
        QString viaString;
        RecordsetPtr c = ReadRowsetXml(QString::fromUtf8(text), &viaString);
        // Invalid bytes are changed by the conversion to QString, and texts with a NUL are left
        // out as well, so the comparison covers only the remaining inputs.
        if (text.isValidUtf8() && !text.contains('\0')) {
            QCOMPARE(viaString, viaDocument);
            if (c)
                QCOMPARE(WriteRowsetXmlUtf8(*c), WriteRowsetXmlUtf8(*b));
        }
    }

    // The writer follows the filter and sort of the record set: of the three rows, L_ID 3 and 2
    // are written, in that order.
    void writerWritesTheView()
    {
        RecordsetPtr rs = ReadRowsetXml(QString::fromUtf8(kAnswer));
        QVERIFY(rs);
        rs->SetFilter("L_ID >= 2");
        rs->SetSort("L_ID DESC");
        RecordsetPtr back = ReadRowsetXml(WriteRowsetXmlUtf8(*rs));
        QVERIFY(back);
        QCOMPARE(back->RecordCount(), 2);
        QCOMPARE(back->ValueAt(0, 0).ToInt(), 3);
        QCOMPARE(back->ValueAt(1, 0).ToInt(), 2);
    }
};

// As this .cpp file defines the Q_OBJECT class itself, the moc output has to be compiled in after
// the class.
KV_TEST_MAIN(tst_rowsetxml)
#include "tst_rowsetxml.moc"
