// Reads and writes TruckGameData save files with .NET's own BinaryFormatter,
// to prove that the game's MS-NRBF codec matches it in both directions.
//
//   write <file> <TotalCash> <IsTrucksDataPopulated 0|1> <TotalTrucks> <CurrentTruck> <none|empty|1,0,1...>
//   read <file>          prints the record as one line (see Describe)
//   bench <file> <count> decodes the file <count> times and prints "ns_per_decode=<n>"
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
class TruckGameData {
  public int TotalCash;
  public bool IsTrucksDataPopulated;
  public int TotalTrucks;
  public int CurrentTruck;
  public bool[] TruckUnlockedOrNot;
}

// The game names its code module "Assembly-CSharp"; this program's assembly
// has another name, so the binder maps between the two.
sealed class GameBinder : SerializationBinder {
  public const string Library = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

  public override void BindToName(Type type, out string assemblyName, out string typeName) {
    assemblyName = Library;
    typeName = type.FullName;
  }

  public override Type BindToType(string assemblyName, string typeName) {
    if (assemblyName == Library && typeName == "TruckGameData") return typeof(TruckGameData);
    throw new SerializationException("unexpected type " + typeName + " in " + assemblyName);
  }
}

static class Interop {
  static BinaryFormatter Formatter() {
    var f = new BinaryFormatter();
    f.Binder = new GameBinder();
    return f;
  }

  static string Describe(TruckGameData d) {
    var sb = new StringBuilder();
    sb.Append("TotalCash=").Append(d.TotalCash);
    sb.Append(" IsTrucksDataPopulated=").Append(d.IsTrucksDataPopulated ? 1 : 0);
    sb.Append(" TotalTrucks=").Append(d.TotalTrucks);
    sb.Append(" CurrentTruck=").Append(d.CurrentTruck);
    sb.Append(" TruckUnlockedOrNot=");
    if (d.TruckUnlockedOrNot == null) {
      sb.Append("none");
    } else if (d.TruckUnlockedOrNot.Length == 0) {
      sb.Append("empty");
    } else {
      for (int i = 0; i < d.TruckUnlockedOrNot.Length; i++) {
        if (i > 0) sb.Append(',');
        sb.Append(d.TruckUnlockedOrNot[i] ? '1' : '0');
      }
    }
    return sb.ToString();
  }

  static bool[] ParseFlags(string s) {
    if (s == "none") return null;
    if (s == "empty") return new bool[0];
    string[] parts = s.Split(',');
    var flags = new bool[parts.Length];
    for (int i = 0; i < parts.Length; i++) flags[i] = parts[i] == "1";
    return flags;
  }

  static TruckGameData Read(byte[] bytes) {
    using (var s = new MemoryStream(bytes)) return (TruckGameData)Formatter().Deserialize(s);
  }

  static int Main(string[] args) {
    try {
      if (args.Length == 7 && args[0] == "write") {
        var d = new TruckGameData {
          TotalCash = int.Parse(args[2]),
          IsTrucksDataPopulated = args[3] == "1",
          TotalTrucks = int.Parse(args[4]),
          CurrentTruck = int.Parse(args[5]),
          TruckUnlockedOrNot = ParseFlags(args[6]),
        };
        using (var s = File.Create(args[1])) Formatter().Serialize(s, d);
        return 0;
      }
      if (args.Length == 2 && args[0] == "read") {
        Console.WriteLine(Describe(Read(File.ReadAllBytes(args[1]))));
        return 0;
      }
      if (args.Length == 3 && args[0] == "bench") {
        byte[] bytes = File.ReadAllBytes(args[1]);
        int count = int.Parse(args[2]);
        int sink = 0;
        for (int i = 0; i < count / 10 + 1; i++) sink += Read(bytes).TotalCash;  // warm-up
        var watch = Stopwatch.StartNew();
        for (int i = 0; i < count; i++) sink += Read(bytes).TotalCash;
        watch.Stop();
        double ns = watch.Elapsed.TotalMilliseconds * 1e6 / count;
        Console.WriteLine("ns_per_decode=" + ns.ToString("F1", System.Globalization.CultureInfo.InvariantCulture) +
                          " sink=" + sink);
        return 0;
      }
      Console.Error.WriteLine("usage: write <file> <cash> <populated> <total> <current> <none|empty|flags> | read <file> | bench <file> <count>");
      return 2;
    } catch (Exception e) {
      Console.Error.WriteLine("error: " + e.GetType().Name + ": " + e.Message);
      return 1;
    }
  }
}
